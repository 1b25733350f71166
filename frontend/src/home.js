// The home page: game art, news strip and the game bar at its foot.
import { gameBarHtml } from './gamebar.js';

export function homePageHtml() {
  return `<div id="page-home" class="page active">
  <div id="bnet-hero" class="bnet-hero">
    <div id="bnet-hero-overlay" class="bnet-hero-overlay"></div>
    <div id="bnet-top" class="bnet-top">
      <img class="bnet-game-logo" src="/assets/wotlk-logo.png" alt="Wrath of the Lich King">
    </div>
    <div id="bnet-news-strip" class="bnet-news-strip">
      <div id="bnet-news-label" class="bnet-news-label">ACTUALITÉS</div>
      <div id="news-list" class="bnet-news-row"><div class="bnet-news-loading">Chargement…</div></div>
    </div>
    ${gameBarHtml()}
  </div>
</div>`;
}
