// The left rail: page buttons, unread badge and the avatar that signs out.
import { App } from './backend.js';
import { escapeHtml } from './escape.js';
import { icons } from './icons.js';
import { clearSocialState, state, unreadTotal } from './state.js';
import { forgetSession } from './storage.js';
import { renderApp } from './render.js';

function badgeHtml(total) {
  return total > 0 ? `<span class="rail-badge">${total}</span>` : '';
}

export function railHtml() {
  const name = state.session?.username ? String(state.session.username) : '';
  const initial = name ? [...name][0].toUpperCase() : '';
  return `<nav id="icon-rail" class="icon-rail">
  <button class="rail-btn active" data-page="home" title="Accueil">
    <img class="rail-game-icon" src="/assets/kestrale-icon-512.png" alt="WoW">
    <span class="rail-label">WoW</span>
  </button>
  <button class="rail-btn" data-page="kesnet" title="KesNET">
    ${icons.chat}
    <span class="rail-label">KesNET</span>
    ${badgeHtml(unreadTotal())}
  </button>
  <div id="rail-spacer" class="rail-spacer"></div>
  <button id="btn-logout" class="rail-user" title="Déconnexion — ${escapeHtml(name)}">
    <span id="rail-avatar" class="rail-avatar">${escapeHtml(initial)}</span>
  </button>
</nav>`;
}

// Brings the KesNET button's badge in line with the unread marks.
export function updateRailBadge() {
  const button = document.querySelector('.rail-btn[data-page="kesnet"]');
  if (!button) return;
  const total = unreadTotal();
  let badge = button.querySelector('.rail-badge');
  if (total > 0) {
    if (!badge) {
      badge = document.createElement('span');
      badge.className = 'rail-badge';
      button.appendChild(badge);
    }
    badge.textContent = String(total);
  } else if (badge) {
    badge.remove();
  }
}

function switchPage(button) {
  for (const b of document.querySelectorAll('.rail-btn')) b.classList.remove('active');
  button.classList.add('active');
  for (const p of document.querySelectorAll('.page')) p.classList.remove('active');
  document.getElementById(`page-${button.dataset.page}`)?.classList.add('active');
}

async function signOut() {
  try {
    await App.Logout();
  } catch {
    // The page signs out regardless: the back end's session ends with the process.
  }
  state.session = null;
  state.sessionPassword = '';
  clearSocialState();
  forgetSession();
  renderApp();
}

export function bindRail(root) {
  for (const button of root.querySelectorAll('.rail-btn[data-page]')) {
    button.addEventListener('click', () => switchPage(button));
  }
  root.querySelector('#btn-logout')?.addEventListener('click', signOut);
}
