// The sign-in screen: sign-in and registration forms over the game art.
import { App, shell } from './backend.js';
import { kCommunityInviteUrl } from './config.js';
import { asNumber } from './escape.js';
import { icons } from './icons.js';
import { refreshContacts } from './contacts.js';
import { renderApp } from './render.js';
import { state } from './state.js';
import { forgetSession, Keys, readKey, rememberSession } from './storage.js';

const kBullets = '••••••••';

function field(id, label, type, placeholder, autocomplete, extra = '') {
  return `<div class="input-group">
      <label for="${id}">${label}</label>
      <input id="${id}" type="${type}" placeholder="${placeholder}" autocomplete="${autocomplete}"${extra}>
    </div>`;
}

function loginFormHtml() {
  const checked = readKey(Keys.rememberMe) === '1' ? ' checked' : '';
  return `<p class="sub">Connecte-toi pour jouer</p>
    ${field('inp-user', 'Pseudo', 'text', 'Ton pseudo', 'username')}
    ${field('inp-pass', 'Mot de passe', 'password', kBullets, 'current-password')}
    <label id="remember-row" class="remember-row"><input id="chk-remember" type="checkbox"${checked}><span>Rester connecté</span></label>
    <button id="btn-login" class="btn-primary">Se connecter</button>
    <div id="login-error" class="login-error"></div>
    <p class="login-link">Pas encore de compte ? <a href="#" id="link-to-register">S'inscrire</a></p>`;
}

function registerFormHtml() {
  return `<p class="sub">Crée ton compte Kestrale</p>
    ${field('inp-user', 'Pseudo (3-16 caractères)', 'text', 'Ton pseudo', 'username', ' maxlength="16"')}
    ${field('inp-email', 'Email', 'email', 'toi@exemple.fr', 'email')}
    ${field('inp-pass', 'Mot de passe (8 caractères min)', 'password', kBullets, 'new-password')}
    ${field('inp-pass2', 'Confirmer le mot de passe', 'password', kBullets, 'new-password')}
    <button id="btn-register" class="btn-primary">Créer mon compte</button>
    <div id="login-error" class="login-error"></div>
    <p class="login-link">Déjà inscrit ? <a href="#" id="link-to-login">Se connecter</a></p>`;
}

export function loginScreenHtml() {
  const form = state.authMode === 'register' ? registerFormHtml() : loginFormHtml();
  return `<div id="page-login" class="page active">
  <div id="login-art" class="login-art">
    <img class="login-art-img" src="/assets/lk-combat.webp" alt="Wrath of the Lich King">
    <div id="login-art-overlay" class="login-art-overlay"></div>
    <img class="login-wotlk-logo" src="/assets/wotlk-logo.png" alt="WotLK">
  </div>
  <div id="login-side" class="login-side">
    <div id="login-box" class="login-box">
      <div id="login-logo" class="login-logo"><img src="/assets/kestrale-icon-512.png" alt="Kestrale"></div>
      <h1>Kestrale</h1>
      ${form}
      <button id="btn-discord" class="btn-discord" title="Rejoins le Discord Kestrale">${icons.community}<span>Rejoindre le Discord</span></button>
    </div>
  </div>
</div>`;
}

// Registration checks, in the order the player sees their messages.
const kUserPattern = /^[A-Za-z0-9_-]{3,16}$/;
const kEmailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function registrationError(user, email, pass, pass2) {
  if (!user || !email || !pass || !pass2) return 'Tous les champs sont requis';
  if (!kUserPattern.test(user)) return 'Pseudo : 3-16 caractères (lettres, chiffres, _ et -)';
  if (!kEmailPattern.test(email)) return 'Email invalide';
  if (pass.length < 8) return 'Mot de passe : 8 caractères minimum';
  if (pass !== pass2) return 'Les mots de passe ne correspondent pas';
  return '';
}

function errorText(answer, fallback) {
  const text = answer && typeof answer === 'object' ? answer.error : undefined;
  return typeof text === 'string' && text !== '' ? text : fallback;
}

async function rememberToken(token) {
  let saved = '';
  try {
    saved = await App.ProtectToken(token);
  } catch {
    saved = '';
  }
  if (typeof saved === 'string' && saved !== '') {
    rememberSession(state.session.username, state.session.accountId, saved);
  } else {
    forgetSession();
  }
}

// Takes the session from a successful answer, remembers it when asked, then shows the
// main layout.
async function enter(answer, password, remember) {
  state.session = {
    username: typeof answer.username === 'string' ? answer.username : String(answer.username ?? ''),
    accountId: asNumber(answer.accountId),
    token: typeof answer.token === 'string' ? answer.token : '',
  };
  state.sessionPassword = password;
  if (remember) await rememberToken(state.session.token);
  else forgetSession();
  await refreshContacts();
  renderApp();
}

async function call(op, args) {
  try {
    return await op(...args);
  } catch {
    return null;
  }
}

async function signIn(root) {
  const user = root.querySelector('#inp-user').value.trim();
  const pass = root.querySelector('#inp-pass').value;
  const button = root.querySelector('#btn-login');
  if (!user || !pass || button.disabled) return;
  const remember = root.querySelector('#chk-remember').checked;
  button.disabled = true;
  button.textContent = 'Connexion…';
  const answer = await call(App.Login, [user, pass]);
  if (answer && answer.ok) {
    await enter(answer, pass, remember);
    return;
  }
  root.querySelector('#login-error').textContent = errorText(answer, 'Identifiants incorrects');
  button.disabled = false;
  button.textContent = 'Se connecter';
}

async function register(root) {
  const user = root.querySelector('#inp-user').value.trim();
  const email = root.querySelector('#inp-email').value.trim();
  const pass = root.querySelector('#inp-pass').value;
  const pass2 = root.querySelector('#inp-pass2').value;
  const button = root.querySelector('#btn-register');
  if (button.disabled) return;
  const errorLine = root.querySelector('#login-error');
  errorLine.textContent = '';
  const problem = registrationError(user, email, pass, pass2);
  if (problem) {
    errorLine.textContent = problem;
    return;
  }
  button.disabled = true;
  button.textContent = 'Création…';
  const answer = await call(App.Register, [user, email, pass]);
  if (answer && answer.ok) {
    await enter(answer, pass, true);
    return;
  }
  errorLine.textContent = errorText(answer, 'Erreur lors de la création du compte');
  button.disabled = false;
  button.textContent = 'Créer mon compte';
}

function onEnter(element, fn) {
  element?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') fn();
  });
}

function switchForm(link, mode) {
  link?.addEventListener('click', (e) => {
    e.preventDefault();
    state.authMode = mode;
    renderApp();
  });
}

export function bindLogin(root) {
  if (!root.querySelector('#page-login')) return;
  root.querySelector('#btn-discord').addEventListener('click', () => {
    shell.openUrl(kCommunityInviteUrl).catch(() => {});
  });
  if (state.authMode === 'register') {
    root.querySelector('#btn-register').addEventListener('click', () => register(root));
    onEnter(root.querySelector('#inp-pass2'), () => register(root));
    switchForm(root.querySelector('#link-to-login'), 'login');
    return;
  }
  root.querySelector('#btn-login').addEventListener('click', () => signIn(root));
  onEnter(root.querySelector('#inp-user'), () => root.querySelector('#inp-pass').focus());
  onEnter(root.querySelector('#inp-pass'), () => signIn(root));
  switchForm(root.querySelector('#link-to-register'), 'register');
}
