// The page's only way to the back end. The desktop host injects `window.kestraleHost`
// at document start; everything else in the page goes through the exports below.

const kOperations = [
  'AddContact', 'ApplyUpdate', 'AutoDetectWow', 'CheckForUpdate', 'DownloadClient',
  'GetContacts', 'GetInstallInfo', 'GetMessages', 'GetNews', 'GetSession',
  'GetUnreadCount', 'LaunchWow', 'LaunchWowAutoLogin', 'LocateWowDir', 'Login',
  'Logout', 'ProtectToken', 'Register', 'RestoreSession', 'SelectWowExe',
  'SendMessage', 'UnprotectToken', 'ValidateWowPath',
];

function host() {
  const channel = window.kestraleHost;
  if (!channel) throw new Error('canal du launcher absent');
  return channel;
}

// Wraps a host request so a missing channel or a synchronous throw still ends in a
// rejected Promise: callers only ever deal with one failure path.
function request(fn) {
  try {
    return Promise.resolve(fn(host()));
  } catch (err) {
    return Promise.reject(err);
  }
}

// App.<Operation>(...args) -> Promise of the operation's answer.
export const App = Object.freeze(Object.fromEntries(
  kOperations.map((op) => [op, (...args) => request((h) => h.call(op, args))]),
));

// Subscribes fn to a back-end event for any number of deliveries.
export function onEvent(name, fn) {
  const channel = window.kestraleHost;
  if (channel) channel.on(name, fn);
}

export const shell = Object.freeze({
  minimise: () => request((h) => h.shell('minimise')),
  toggleMaximise: () => request((h) => h.shell('toggleMaximise')),
  quit: () => request((h) => h.shell('quit')),
  openUrl: (url) => request((h) => h.shell('openUrl', url)),
});
