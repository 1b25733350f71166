// The KesNET page: friends list, one-to-one chat, adding a friend.
import { App } from './backend.js';
import { chatPanelHtml, contactsListHtml } from './chat_view.js';
import { refreshContacts } from './contacts.js';
import { updateRailBadge } from './rail.js';
import { state } from './state.js';

const kScrollDelayMs = 50;
const kOpenScrollDelayMs = 80;

export function socialPageHtml() {
  return `<div id="page-kesnet" class="page">
  <div id="contacts-panel" class="contacts-panel">
    <div id="contacts-header" class="contacts-header">
      <h2>KesNET</h2>
      <div id="contacts-add" class="contacts-add"><input id="inp-add-contact" type="text" placeholder="Ajouter un contact…" autocomplete="off"></div>
    </div>
    <div id="contacts-list" class="contacts-list">${contactsListHtml(true)}</div>
  </div>
  <div id="chat-panel" class="chat-panel">${chatPanelHtml()}</div>
</div>`;
}

export function scrollMessagesToEnd() {
  const list = document.getElementById('chat-msgs');
  if (list) list.scrollTop = list.scrollHeight;
}

async function loadMessages(friendId) {
  try {
    const list = await App.GetMessages(friendId);
    state.messages.set(friendId, Array.isArray(list) ? list : []);
  } catch {
    // A refused call keeps what was shown; the next reload replaces it.
  }
}

async function openConversation(row) {
  state.activeChat = row.dataset.contact;
  state.activeChatId = Number.parseInt(row.dataset.id, 10) || 0;
  state.unread.set(state.activeChat, 0);
  await loadMessages(state.activeChatId);
  renderSocial();
  setTimeout(scrollMessagesToEnd, kOpenScrollDelayMs);
}

async function sendMessage() {
  const input = document.getElementById('chat-input');
  const friendId = state.activeChatId;
  const text = input.value.trim();
  if (!text || !friendId) return;
  input.value = '';
  input.focus();
  try {
    await App.SendMessage(friendId, text);
  } catch {
    // A refused message simply is not in the reloaded conversation.
  }
  await loadMessages(friendId);
  renderSocial();
  setTimeout(scrollMessagesToEnd, kScrollDelayMs);
}

async function addContact(input) {
  const name = input.value.trim();
  if (!name) return;
  try {
    await App.AddContact(name);
  } catch {
    // Not reported, like a refusal of the service.
  }
  input.value = '';
  await refreshContacts();
  renderSocial();
}

function bindPanels(page) {
  for (const row of page.querySelectorAll('.contact-item')) {
    row.addEventListener('click', () => openConversation(row));
  }
  page.querySelector('#btn-send')?.addEventListener('click', sendMessage);
  page.querySelector('#chat-input')?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') sendMessage();
  });
}

// What the player is doing in the conversation: the draft with its focus and caret,
// and where the message list is scrolled.
function captureChatView(page) {
  const input = page.querySelector('#chat-input');
  const list = page.querySelector('#chat-msgs');
  if (!input || !list) return null;
  return {
    chat: page.querySelector('#chat-name')?.textContent,
    draft: input.value,
    focused: document.activeElement === input,
    selection: [input.selectionStart, input.selectionEnd, input.selectionDirection],
    scrollTop: list.scrollTop,
    signature: list.dataset.signature,
  };
}

function restoreChatView(page, kept) {
  const input = page.querySelector('#chat-input');
  const list = page.querySelector('#chat-msgs');
  if (!input || !list) return;
  const sameChat = kept && kept.chat === state.activeChat;
  if (sameChat) {
    input.value = kept.draft;
    if (kept.focused) {
      input.focus();
      const [start, end, direction] = kept.selection;
      if (start !== null) input.setSelectionRange(start, end, direction ?? 'none');
    }
  }
  if (sameChat && kept.signature === list.dataset.signature) {
    list.scrollTop = kept.scrollTop;
  } else {
    setTimeout(scrollMessagesToEnd, kScrollDelayMs);
  }
}

export function renderSocial() {
  const page = document.getElementById('page-kesnet');
  if (!page) return;
  const kept = captureChatView(page);
  page.querySelector('#contacts-list').innerHTML = contactsListHtml(false);
  page.querySelector('#chat-panel').innerHTML = chatPanelHtml();
  bindPanels(page);
  restoreChatView(page, kept);
  updateRailBadge();
}

export function bindSocial() {
  const page = document.getElementById('page-kesnet');
  if (!page) return;
  const addInput = page.querySelector('#inp-add-contact');
  addInput.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') addContact(addInput);
  });
  bindPanels(page);
}

export function onContactsEvent(list) {
  state.contacts = Array.isArray(list) ? list : [];
  renderSocial();
}

// The unread total only says whether to reload the open conversation; renderSocial
// scrolls to the end when that reload brought new messages.
export async function onUnreadEvent(count) {
  const friendId = state.activeChatId;
  if (Number(count) > 0 && friendId) await loadMessages(friendId);
  renderSocial();
}
