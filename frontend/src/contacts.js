// The friends list as the page holds it.
import { App } from './backend.js';
import { state } from './state.js';

export async function refreshContacts() {
  try {
    const list = await App.GetContacts();
    state.contacts = Array.isArray(list) ? list : [];
  } catch {
    state.contacts = [];
  }
}
