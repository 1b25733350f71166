// The start-up sequence: session, install status, game path, first render, update check.
import { App } from './backend.js';
import { asInteger } from './escape.js';
import { refreshContacts } from './contacts.js';
import { renderApp } from './render.js';
import { state } from './state.js';
import { forgetSession, Keys, readKey, rememberSession, removeKey, writeKey } from './storage.js';
import { showUpdateBanner } from './update_banner.js';

const kUpdateCheckDelayMs = 2000;

function nonEmptyText(value) {
  return typeof value === 'string' && value !== '';
}

// The remembered token: unprotected, or taken from the older clear form, which is
// rewritten protected at once so it never stays in storage.
async function rememberedToken(saved, username, accountId) {
  if (nonEmptyText(saved.savedToken)) {
    const token = await App.UnprotectToken(saved.savedToken);
    return typeof token === 'string' ? token : '';
  }
  if (!nonEmptyText(saved.token)) return '';
  const protectedToken = await App.ProtectToken(saved.token);
  if (nonEmptyText(protectedToken)) rememberSession(username, accountId, protectedToken);
  else forgetSession();
  return saved.token;
}

async function restoreRemembered() {
  const text = readKey(Keys.savedSession);
  if (text === null || readKey(Keys.rememberMe) !== '1') return;
  const saved = JSON.parse(text);
  if (!saved || typeof saved !== 'object' || !nonEmptyText(saved.username)) return;
  const accountId = asInteger(saved.accountId);
  const token = await rememberedToken(saved, saved.username, accountId);
  if (!token) {
    forgetSession();
    return;
  }
  state.session = { username: saved.username, accountId, token };
  try {
    await App.RestoreSession(token, accountId, saved.username);
  } catch {
    // The page still holds the session; requests will tell if the back end lost it.
  }
  await refreshContacts();
}

async function adoptBackendSession() {
  const session = await App.GetSession();
  if (session && typeof session === 'object' && nonEmptyText(session.username)) {
    state.session = session;
    await refreshContacts();
  }
}

async function checkStoredPath() {
  let valid = false;
  try {
    valid = (await App.ValidateWowPath(state.wowPath)) === true;
  } catch {
    valid = false;
  }
  if (!valid) {
    state.wowPath = '';
    removeKey(Keys.wowPath);
  }
}

async function detectGame() {
  const found = await App.AutoDetectWow();
  if (!found || !found.found) return;
  state.wowPath = String(found.exePath ?? '');
  writeKey(Keys.wowPath, state.wowPath);
  if (found.variant) {
    state.dlVariant = String(found.variant);
    writeKey(Keys.dlVariant, state.dlVariant);
  }
}

async function checkForUpdate() {
  try {
    const answer = await App.CheckForUpdate();
    if (!answer || answer.update !== true) return;
    state.updateInfo = {
      latest: answer.latest,
      downloadUrl: answer.download_url,
      releaseNotes: answer.release_notes,
    };
    showUpdateBanner();
  } catch {
    // No banner, no message.
  }
}

async function ignoringFailure(step) {
  try {
    await step();
  } catch {
    // Each step of the start-up stands alone; the page always renders.
  }
}

export async function startPage() {
  await ignoringFailure(restoreRemembered);
  if (!state.session) await ignoringFailure(adoptBackendSession);
  await ignoringFailure(async () => { state.installInfo = await App.GetInstallInfo(); });
  if (state.wowPath) await checkStoredPath();
  if (!state.wowPath) await ignoringFailure(detectGame);
  renderApp();
  setTimeout(checkForUpdate, kUpdateCheckDelayMs);
}
