// The game bar at the foot of the home page: variant, locate, install, play.
import { App } from './backend.js';
import { asNumber, escapeHtml } from './escape.js';
import {
  currentVariant, fileNameOf, folderLine, folderOf, isCompatible, isInstalled, kVariants,
} from './game_paths.js';
import { icons } from './icons.js';
import { state } from './state.js';
import { Keys, writeKey } from './storage.js';

const kRelaunchDelayMs = 10000;

function variantSelectorHtml() {
  const current = currentVariant();
  const options = kVariants.map((v) => {
    const active = v.key === current.key;
    return `<button class="bnet-version-opt${active ? ' active' : ''}" data-variant="${v.key}">
        <span class="bnet-vopt-check">${active ? '✓' : ''}</span>
        <span class="bnet-vopt-text"><span class="bnet-vopt-name">${v.name}</span><span class="bnet-vopt-sub">${v.sub}</span></span>
      </button>`;
  }).join('');
  return `<div id="bnet-version-selector" class="bnet-version-selector">
      <button id="bnet-version-btn" class="bnet-version-btn">
        <span class="bnet-version-text"><span class="bnet-version-name">${current.name}</span><span class="bnet-version-sub">${current.sub}</span></span>
        <span class="bnet-chevron">${icons.chevronDown}</span>
      </button>
      <div id="bnet-version-dropdown" class="bnet-version-dropdown" hidden>${options}</div>
    </div>`;
}

function detectedHtml() {
  if (!state.wowPath) return '<span id="bnet-detected-none" class="bnet-detected-none">Non détecté</span>';
  const path = String(state.wowPath);
  const folder = folderOf(path);
  const hd = state.dlVariant === 'hd';
  return `<div id="bnet-detected" class="bnet-detected">
        <span class="bnet-detected-icon">${hd ? '✦' : '◈'}</span>
        <span class="bnet-detected-text">
          <span class="bnet-detected-name">${escapeHtml(fileNameOf(path))}</span>
          <span class="bnet-detected-dir" title="${escapeHtml(folder)}">${escapeHtml(folderLine(folder))}</span>
        </span>
        <span class="bnet-detected-badge${hd ? ' hd' : ''}">${hd ? 'HD' : 'STD'}</span>
      </div>`;
}

function locateButtonHtml() {
  const busy = state.locating;
  return `<button id="btn-locate" class="bnet-locate-btn"${busy ? ' disabled' : ''}>${busy ? '…' : `${icons.folder} Localiser`}</button>`;
}

function progressHtml() {
  return `<div id="bnet-dl-bar-wrap" class="bnet-dl-bar-wrap">
      <div id="bnet-dl-top" class="bnet-dl-top">
        <span id="dl-phase" class="bnet-dl-phase">${escapeHtml(state.dlPhase || 'Téléchargement…')}</span>
        <span id="dl-speed" class="bnet-dl-speed">${escapeHtml(state.dlSpeed)}</span>
        <span id="dl-pct" class="bnet-dl-pct">${Math.round(asNumber(state.dlPercent))}%</span>
      </div>
      <div id="bnet-dl-bar" class="bnet-dl-bar"><div id="dl-bar" class="bnet-dl-fill"></div></div>
    </div>`;
}

function playButtonHtml() {
  const label = state.launching
    ? '<span class="spin">⟳</span> LANCEMENT…'
    : `${icons.play} JOUER`;
  return `<div id="bnet-play-wrap" class="bnet-play-wrap">
      <button id="btn-play" class="btn-play"${state.launching ? ' disabled' : ''}>${label}</button>
    </div>`;
}

function actionHtml() {
  if (!isCompatible(state.installInfo)) {
    return '<div id="bnet-compat-warn" class="bnet-compat-warn">⚠ Windows uniquement</div>';
  }
  if (state.downloading) return progressHtml();
  const error = state.dlErrorShown
    ? `<div id="bnet-dl-error" class="bnet-dl-error">${escapeHtml(state.dlPhase)}</div>`
    : '';
  if (!isInstalled(state.installInfo, state.dlVariant) && !state.wowPath) {
    return `${error}<button id="btn-install" class="btn-install">${icons.download} INSTALLER</button>`;
  }
  return `${error}${playButtonHtml()}`;
}

export function gameBarHtml() {
  return `<div id="bnet-bottom-bar" class="bnet-bottom-bar">
  <div id="bnet-bottom-left" class="bnet-bottom-left">
    <div id="server-status" class="server-status"><span class="status-dot"></span> Serveur en ligne · 3.3.5a</div>
    <div id="bnet-locate-row" class="bnet-locate-row">
      ${variantSelectorHtml()}
      <div id="bnet-locate-block" class="bnet-locate-block">${locateButtonHtml()}${detectedHtml()}</div>
    </div>
  </div>
  <div id="bnet-bottom-right" class="bnet-bottom-right">${actionHtml()}</div>
</div>`;
}

export function renderGameBar() {
  const bar = document.getElementById('bnet-bottom-bar');
  if (!bar) return;
  bar.outerHTML = gameBarHtml();
  bindGameBar();
}

function storePath(path) {
  state.wowPath = path;
  writeKey(Keys.wowPath, path);
}

async function reloadInstallInfo() {
  try {
    state.installInfo = await App.GetInstallInfo();
  } catch {
    // Keeps the last answer: the bar still has something to go on.
  }
}

async function pickExe() {
  try {
    const path = await App.SelectWowExe();
    return typeof path === 'string' ? path : '';
  } catch {
    return '';
  }
}

function hideVariantList() {
  const list = document.getElementById('bnet-version-dropdown');
  if (list) list.hidden = true;
}

async function chooseVariant(key) {
  hideVariantList();
  state.dlVariant = key;
  writeKey(Keys.dlVariant, key);
  await reloadInstallInfo();
  renderGameBar();
}

async function locate() {
  if (state.locating) return;
  state.locating = true;
  renderGameBar();
  try {
    const found = await App.LocateWowDir();
    if (found && found.found) {
      storePath(String(found.exePath ?? ''));
      state.dlVariant = found.variant ? String(found.variant) : 'standard';
      writeKey(Keys.dlVariant, state.dlVariant);
      await reloadInstallInfo();
    } else if (found && found.dir) {
      // A folder without a game: forget the path for this run only, then let the
      // player point at the executable itself.
      state.wowPath = '';
      renderGameBar();
      const path = await pickExe();
      if (path) storePath(path);
    }
  } catch {
    // Locate failures are silent; the button comes back below.
  }
  state.locating = false;
  renderGameBar();
}

let picking = false;

async function launch() {
  let answer;
  try {
    answer = state.session && state.sessionPassword
      ? await App.LaunchWowAutoLogin(state.wowPath, String(state.session.username), state.sessionPassword)
      : await App.LaunchWow(state.wowPath);
  } catch (err) {
    answer = { ok: false, error: err?.message };
  }
  return answer && typeof answer === 'object' ? answer : { ok: false };
}

async function play() {
  if (state.launching || picking) return;
  if (!state.wowPath) {
    picking = true;
    const path = await pickExe();
    picking = false;
    if (!path) return;
    storePath(path);
    renderGameBar();
    return;
  }
  state.launching = true;
  renderGameBar();
  const answer = await launch();
  if (answer.ok) {
    setTimeout(() => {
      state.launching = false;
      renderGameBar();
    }, kRelaunchDelayMs);
    return;
  }
  const reason = typeof answer.error === 'string' && answer.error ? answer.error : 'lancement impossible';
  window.alert(`Erreur : ${reason}`);
  state.launching = false;
  renderGameBar();
}

function install() {
  if (state.downloading) return;
  state.downloading = true;
  state.dlPercent = 0;
  state.dlPhase = '';
  state.dlSpeed = '';
  state.dlErrorShown = false;
  renderGameBar();
  App.DownloadClient(state.dlVariant).catch((err) => {
    onDownloadProgress({ error: err?.message || 'téléchargement impossible' });
  });
}

// Progress can arrive thousands of times a second on a fast link: the state follows
// every event, the page is painted at most once per frame.
let framePending = false;

function paintProgress() {
  framePending = false;
  const fill = document.getElementById('dl-bar');
  if (!fill) {
    renderGameBar();
    return;
  }
  const percent = asNumber(state.dlPercent);
  fill.style.width = `${Math.min(100, Math.max(0, percent))}%`;
  document.getElementById('dl-pct').textContent = `${Math.round(percent)}%`;
  document.getElementById('dl-speed').textContent = state.dlSpeed;
  document.getElementById('dl-phase').textContent = state.dlPhase || 'Téléchargement…';
}

function schedulePaint() {
  if (framePending) return;
  framePending = true;
  requestAnimationFrame(paintProgress);
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

export async function onDownloadProgress(payload) {
  const p = payload && typeof payload === 'object' ? payload : {};
  if (p.error) {
    state.downloading = false;
    state.dlPhase = `⚠ ${p.error}`;
    state.dlSpeed = '';
    state.dlPercent = 0;
    state.dlErrorShown = true;
    renderGameBar();
    return;
  }
  state.dlPercent = asNumber(p.percent);
  state.dlPhase = text(p.phase);
  state.dlSpeed = text(p.speed);
  if (!p.done) {
    schedulePaint();
    return;
  }
  state.downloading = false;
  if (p.exePath) storePath(String(p.exePath));
  await reloadInstallInfo();
  renderGameBar();
}

export function bindGameBar() {
  const bar = document.getElementById('bnet-bottom-bar');
  if (!bar) return;
  bar.querySelector('#bnet-version-btn').addEventListener('click', (e) => {
    e.stopPropagation();
    const list = document.getElementById('bnet-version-dropdown');
    list.hidden = !list.hidden;
  });
  for (const option of bar.querySelectorAll('.bnet-version-opt')) {
    option.addEventListener('click', (e) => {
      e.stopPropagation();
      chooseVariant(option.dataset.variant);
    });
  }
  bar.querySelector('#btn-locate').addEventListener('click', locate);
  bar.querySelector('#btn-play')?.addEventListener('click', play);
  bar.querySelector('#btn-install')?.addEventListener('click', install);
  const fill = bar.querySelector('#dl-bar');
  if (fill) fill.style.width = `${Math.min(100, Math.max(0, asNumber(state.dlPercent)))}%`;
}

// Page-wide clicks close the variant list and retire a shown download error.
export function installGameBarPageHandlers() {
  document.addEventListener('click', () => {
    hideVariantList();
    if (state.dlErrorShown) {
      state.dlErrorShown = false;
      renderGameBar();
    }
  });
}
