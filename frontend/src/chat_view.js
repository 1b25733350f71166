// Markup of the social page's two panels: friends list and conversation.
import { asInteger, asNumber, escapeHtml } from './escape.js';
import { icons } from './icons.js';
import { state } from './state.js';

function isOnline(contact) {
  return asNumber(contact?.online_total) > 0;
}

// The name of the first character in the game, else of the first character.
export function characterLine(contact) {
  const list = Array.isArray(contact?.characters) ? contact.characters.filter((c) => c && typeof c === 'object') : [];
  const shown = list.find((c) => c.online === true) ?? list[0];
  return shown ? shown.name : '';
}

function contactRowHtml(contact) {
  const name = typeof contact.username === 'string' ? contact.username : String(contact.username ?? '');
  const active = state.activeChat !== null && name === state.activeChat ? ' active' : '';
  const character = characterLine(contact);
  const count = asInteger(state.unread.get(name));
  return `<div class="contact-item${active}" data-contact="${escapeHtml(name)}" data-id="${asInteger(contact.friend_id)}">
      <span class="contact-dot ${isOnline(contact) ? 'online' : 'offline'}"></span>
      <div class="contact-info">
        <div class="contact-name">${escapeHtml(name)}</div>
        ${character ? `<div class="contact-char">${escapeHtml(character)}</div>` : ''}
      </div>
      ${count !== 0 ? `<span class="contact-unread">${count}</span>` : ''}
    </div>`;
}

// afterFullRender: the first drawing also tells the player where to add a friend.
export function contactsListHtml(afterFullRender) {
  const contacts = state.contacts.filter((c) => c && typeof c === 'object');
  if (contacts.length === 0) {
    const hint = afterFullRender ? '<br>Ajoute quelqu\'un ci-dessus.' : '';
    return `<div class="contacts-empty">Aucun contact.${hint}</div>`;
  }
  const online = contacts.filter(isOnline);
  const offline = contacts.filter((c) => !isOnline(c));
  let html = '';
  if (online.length) html += `<div class="section-label">En ligne — ${online.length}</div>${online.map(contactRowHtml).join('')}`;
  if (offline.length) html += `<div class="section-label">Hors ligne — ${offline.length}</div>${offline.map(contactRowHtml).join('')}`;
  return html;
}

function pad2(n) {
  return String(n).padStart(2, '0');
}

// Local time of day, 24-hour clock; empty when the service gave no time.
export function timeOfDay(ts) {
  const seconds = asNumber(ts);
  if (seconds === 0) return '';
  const date = new Date(seconds * 1000);
  if (!Number.isFinite(date.getTime())) return '';
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

function messageHtml(message) {
  const side = message.mine === true ? 'mine' : 'theirs';
  return `<div class="msg ${side}">
      <div class="msg-bubble">${escapeHtml(message.body)}</div>
      <div class="msg-time">${escapeHtml(timeOfDay(message.ts))}</div>
    </div>`;
}

export function activeMessages() {
  const list = state.messages.get(state.activeChatId);
  return Array.isArray(list) ? list.filter((m) => m && typeof m === 'object') : [];
}

// Identifies what the list shows, so a rebuild can tell whether messages arrived.
export function messagesSignature(list) {
  const last = list[list.length - 1];
  return `${asInteger(state.activeChatId)}:${list.length}:${last ? asInteger(last.id) : 0}`;
}

export function chatPanelHtml() {
  if (state.activeChat === null) {
    return `<div id="chat-empty" class="chat-empty">${icons.chat}<div>Sélectionne un contact pour chatter</div></div>`;
  }
  const friend = state.contacts.find((c) => c && c.username === state.activeChat);
  const online = isOnline(friend);
  const list = activeMessages();
  const body = list.length
    ? list.map(messageHtml).join('')
    : '<div class="chat-start">Début de la conversation</div>';
  return `<div id="chat-header" class="chat-header">
      <span class="contact-dot ${online ? 'online' : 'offline'}"></span>
      <div class="chat-title">
        <div id="chat-name" class="chat-name">${escapeHtml(state.activeChat)}</div>
        <div id="chat-status" class="chat-status">${online ? '● En ligne' : '○ Hors ligne'}</div>
      </div>
    </div>
    <div id="chat-msgs" class="chat-messages" data-signature="${escapeHtml(messagesSignature(list))}">${body}</div>
    <div id="chat-input-area" class="chat-input-area">
      <input id="chat-input" type="text" placeholder="Message…" autocomplete="off">
      <button id="btn-send" class="btn-send">Envoyer</button>
    </div>`;
}
