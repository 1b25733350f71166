// The frameless window's title bar: logo, drag area and window buttons.
import { shell } from './backend.js';
import { icons } from './icons.js';

export function titlebarHtml(withMaximise) {
  const maximise = withMaximise
    ? `<button class="wintbtn" id="btn-maximise" title="Agrandir">${icons.maximise}</button>`
    : '';
  return `<div id="titlebar" class="titlebar" data-drag-region>
  <div id="logo" class="logo">
    <img class="titlebar-icon" src="/assets/kestrale-icon-512.png" alt="Kestrale">
    <img class="titlebar-lockup" src="/assets/kestrale-lockup-horizontal-3200.png" alt="KESTRALE">
  </div>
  <div id="spacer" class="spacer" data-drag-region></div>
  <button class="wintbtn" id="btn-minimise" title="Réduire">${icons.minimise}</button>
  ${maximise}
  <button class="wintbtn close" id="btn-close" title="Fermer">${icons.close}</button>
</div>`;
}

const kActions = { 'btn-minimise': shell.minimise, 'btn-maximise': shell.toggleMaximise, 'btn-close': shell.quit };

export function bindTitlebar(root) {
  for (const [id, action] of Object.entries(kActions)) {
    const button = root.querySelector(`#${id}`);
    if (!button) continue;
    // A press on a button must not reach the drag handler of the bar around it.
    button.addEventListener('mousedown', (e) => e.stopPropagation());
    button.addEventListener('click', () => { action().catch(() => {}); });
  }
}
