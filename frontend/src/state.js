// The page state: one record in memory, shared by every screen. Only what storage.js
// persists survives a reload.
import { Keys, readKey } from './storage.js';

export const state = {
  session: null,
  authMode: 'login',
  sessionPassword: '',
  updateInfo: null,
  contacts: [],
  activeChat: null,
  activeChatId: null,
  messages: new Map(), // friend account number -> Message list
  unread: new Map(), // friend user name -> unread count
  wowPath: readKey(Keys.wowPath) || '',
  downloading: false,
  dlVariant: readKey(Keys.dlVariant) || 'standard',
  installInfo: null,
  dlPercent: 0,
  dlPhase: '',
  dlSpeed: '',
  // Page-only flags that keep a button's busy look across partial renders.
  dlErrorShown: false,
  launching: false,
  locating: false,
};

export function unreadTotal() {
  let total = 0;
  for (const n of state.unread.values()) total += Number(n) || 0;
  return total;
}

// Clears what the last player saw of KesNET, so a shared computer shows none of it.
export function clearSocialState() {
  state.contacts = [];
  state.activeChat = null;
  state.activeChatId = null;
  state.messages = new Map();
  state.unread = new Map();
}
