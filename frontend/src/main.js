// Entry point of the page: state first (state.js), then the events, then start-up.
import { App, onEvent } from './backend.js';
import { kAutomation } from './config.js';
import { subscribeEvents } from './events.js';
import { installGameBarPageHandlers } from './gamebar.js';
import { startPage } from './start.js';

if (kAutomation) {
  // Test builds only: end-to-end tests reach every operation through this.
  window.kestraleBackend = Object.freeze({ App, onEvent });
}

subscribeEvents();
installGameBarPageHandlers();
startPage();
