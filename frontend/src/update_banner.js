// The banner that offers a newer launcher and hands over to the updater.
import { App } from './backend.js';
import { escapeHtml } from './escape.js';
import { state } from './state.js';

const kTickMs = 300;
const kHeldAt = 90;

function bannerHtml(info) {
  const notes = info.releaseNotes
    ? `<div class="update-notes">${escapeHtml(info.releaseNotes)}</div>`
    : '';
  return `<div class="update-banner-inner">
    <span class="update-icon">↑</span>
    <span class="update-text">Mise à jour disponible — <b>v${escapeHtml(info.latest)}</b></span>
    ${notes}
    <div id="update-progress-wrap" class="update-progress-wrap" hidden>
      <div id="update-progress-bar" class="update-progress-bar"><div id="update-progress-fill" class="update-progress-fill"></div></div>
      <div id="update-progress-label" class="update-progress-label">Téléchargement…</div>
    </div>
    <button id="btn-do-update" class="update-btn">Mettre à jour</button>
    <button id="btn-dismiss-update" class="update-dismiss">✕</button>
  </div>`;
}

async function startUpdate(banner) {
  const button = banner.querySelector('#btn-do-update');
  const dismiss = banner.querySelector('#btn-dismiss-update');
  const progress = banner.querySelector('#update-progress-wrap');
  const fill = banner.querySelector('#update-progress-fill');
  const label = banner.querySelector('#update-progress-label');
  button.disabled = true;
  button.textContent = '↓ Téléchargement…';
  dismiss.hidden = true;
  progress.hidden = false;
  fill.style.width = '0%';

  // ApplyUpdate says nothing until it answers: the bar advances on its own meanwhile.
  let value = 0;
  const timer = setInterval(() => {
    value = Math.min(kHeldAt, value + Math.random() * 4);
    fill.style.width = `${value}%`;
    label.textContent = `Téléchargement… ${Math.round(value)}%`;
  }, kTickMs);

  let answer;
  try {
    answer = await App.ApplyUpdate(state.updateInfo.downloadUrl);
  } catch (err) {
    answer = { ok: false, error: err?.message };
  }
  clearInterval(timer);
  if (answer && answer.ok) {
    fill.style.width = '100%';
    fill.style.background = '#22c55e';
    label.textContent = 'Installation en cours… Le launcher va redémarrer.';
    button.textContent = '✓ Installation…';
    return;
  }
  progress.hidden = true;
  dismiss.hidden = false;
  button.disabled = false;
  button.textContent = 'Mettre à jour';
  const reason = typeof answer?.error === 'string' ? answer.error : '';
  // Shown even when a full render took the banner away meanwhile: the player asked.
  window.alert(`Erreur MAJ : ${reason}`);
}

export function showUpdateBanner() {
  const app = document.getElementById('app');
  if (!app || !state.updateInfo || document.getElementById('update-banner')) return;
  const banner = document.createElement('div');
  banner.id = 'update-banner';
  banner.className = 'update-banner';
  banner.innerHTML = bannerHtml(state.updateInfo);
  app.insertBefore(banner, app.firstChild);
  banner.querySelector('#btn-dismiss-update').addEventListener('click', () => banner.remove());
  banner.querySelector('#btn-do-update').addEventListener('click', () => startUpdate(banner));
}
