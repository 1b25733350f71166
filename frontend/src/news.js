// The news strip on the home page: up to three article cards.
import { App, shell } from './backend.js';
import { kServiceBaseUrl } from './config.js';
import { escapeHtml } from './escape.js';

const kCategories = {
  'patch-notes': { label: 'PATCH NOTES', color: '#a855f7' },
  evenement: { label: 'ÉVÉNEMENT', color: '#f59e0b' },
  communaute: { label: 'COMMUNAUTÉ', color: '#06b6d4' },
};
const kOtherColor = '#a855f7';

function text(value) {
  return typeof value === 'string' ? value : '';
}

export function categoryOf(category) {
  const key = text(category) || 'communaute';
  return Object.prototype.hasOwnProperty.call(kCategories, key) ? kCategories[key] : { label: key.toUpperCase(), color: kOtherColor };
}

// An absolute http(s) address, or null: anything else leaves the card without a picture.
export function pictureUrl(value) {
  const raw = text(value);
  if (!raw) return null;
  try {
    const url = new URL(raw);
    return url.protocol === 'http:' || url.protocol === 'https:' ? raw : null;
  } catch {
    return null;
  }
}

// A quoted CSS url() value that nothing inside the address can end.
export function cssUrl(address) {
  const quoted = address
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\r\n|\r|\n|\f/g, (m) => (m === '\f' ? '\\c ' : '\\a '));
  return `url("${quoted}")`;
}

const kUnreserved = /[A-Za-z0-9\-._~]/;

// One path segment: every UTF-8 byte outside the unreserved set as %XX.
export function encodeSegment(value) {
  let out = '';
  for (const byte of new TextEncoder().encode(value)) {
    const ch = String.fromCharCode(byte);
    out += byte < 0x80 && kUnreserved.test(ch) ? ch : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

function cardHtml(article, picture) {
  const excerpt = text(article.excerpt);
  return `<div class="bnet-nc${picture ? '' : ' bnet-nc-glass'}" data-slug="${escapeHtml(text(article.slug))}">
    <div class="bnet-nc-overlay"></div>
    <div class="bnet-nc-inner">
      <div class="bnet-nc-cat">${escapeHtml(categoryOf(article.category).label)}</div>
      <div class="bnet-nc-title">${escapeHtml(text(article.title))}</div>
      ${excerpt ? `<div class="bnet-nc-excerpt">${escapeHtml(excerpt)}</div>` : ''}
    </div>
  </div>`;
}

function fillCards(row, articles) {
  const pictures = articles.map((a) => pictureUrl(a.image_url));
  row.innerHTML = articles.map((a, i) => cardHtml(a, pictures[i])).join('');
  row.querySelectorAll('.bnet-nc').forEach((card, i) => {
    card.style.setProperty('--cat-color', categoryOf(articles[i].category).color);
    if (pictures[i]) card.style.backgroundImage = cssUrl(pictures[i]);
    card.addEventListener('click', () => {
      const slug = card.dataset.slug;
      if (slug) shell.openUrl(`${kServiceBaseUrl}/news/${encodeSegment(slug)}`).catch(() => {});
    });
  });
}

function showNote(row, note) {
  row.innerHTML = `<div class="news-empty">${note}</div>`;
}

export async function loadNews() {
  if (!document.getElementById('news-list')) return;
  let list;
  try {
    list = await App.GetNews();
  } catch {
    list = undefined;
  }
  // A full render may have replaced the row while the answer was on its way.
  const row = document.getElementById('news-list');
  if (!row) return;
  if (list === undefined) {
    showNote(row, 'Impossible de charger les news.');
    return;
  }
  const articles = (Array.isArray(list) ? list : []).slice(0, 3).map((a) => (a && typeof a === 'object' ? a : {}));
  if (articles.length === 0) {
    showNote(row, 'Aucune actualité pour l\'instant.');
    return;
  }
  try {
    fillCards(row, articles);
  } catch {
    showNote(row, 'Impossible de charger les news.');
  }
}
