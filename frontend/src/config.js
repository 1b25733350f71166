// Addresses built into the bundle by build.sh (esbuild --define).
export const kServiceBaseUrl = KESTRALE_SERVICE_BASE_URL;
export const kCommunityInviteUrl = KESTRALE_COMMUNITY_INVITE_URL;
export const kAutomation = KESTRALE_AUTOMATION;
