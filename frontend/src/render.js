// The render cycle: a full render rebuilds #app from the state; partial renders
// (game bar, social page) live beside their screens.
import { bindGameBar } from './gamebar.js';
import { homePageHtml } from './home.js';
import { bindLogin, loginScreenHtml } from './login.js';
import { loadNews } from './news.js';
import { bindRail, railHtml } from './rail.js';
import { bindSocial, scrollMessagesToEnd, socialPageHtml } from './social.js';
import { state } from './state.js';
import { bindTitlebar, titlebarHtml } from './titlebar.js';

function mainLayoutHtml() {
  return `${titlebarHtml(true)}
<div id="layout" class="layout">
  ${railHtml()}
  <div id="main" class="main">
    ${homePageHtml()}
    ${socialPageHtml()}
  </div>
</div>`;
}

function loginLayoutHtml() {
  return `${titlebarHtml(false)}${loginScreenHtml()}`;
}

export function renderApp() {
  const app = document.getElementById('app');
  app.classList.toggle('signed-out', !state.session);
  app.innerHTML = state.session ? mainLayoutHtml() : loginLayoutHtml();
  bindPage();
}

export function bindPage() {
  const app = document.getElementById('app');
  bindTitlebar(app);
  bindLogin(app);
  bindRail(app);
  bindGameBar();
  bindSocial();
  loadNews();
  setTimeout(scrollMessagesToEnd, 50);
}
