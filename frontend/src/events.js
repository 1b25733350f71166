// The three back-end events, subscribed once when the script loads.
import { onEvent } from './backend.js';
import { onDownloadProgress } from './gamebar.js';
import { onContactsEvent, onUnreadEvent } from './social.js';

export function subscribeEvents() {
  onEvent('kesnet:contacts', onContactsEvent);
  onEvent('kesnet:unread', onUnreadEvent);
  onEvent('download:progress', onDownloadProgress);
}
