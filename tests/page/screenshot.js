// Renders the sign-in screen and the main layout (home and KesNET pages) at the
// window's size with the scripted host, for a look by eye. Not a test.
//   node screenshot.js OUTDIR
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { emit, openPage, setUp, signedInAnswers, signedOutAnswers, tearDown } from './harness.js';

const out = process.argv[2] || 'screenshots';
mkdirSync(out, { recursive: true });

const news = [
  { title: 'Patch 1.4 : Citadelle de la Couronne de glace', excerpt: 'Nouvelles rencontres et corrections de classes.', category: 'patch-notes', slug: 'patch-1-4', image_url: '' },
  { title: 'Week-end double XP', excerpt: 'Du vendredi au dimanche soir.', category: 'evenement', slug: 'double-xp' },
  { title: 'Tournoi JcJ de la communauté', excerpt: '', category: '', slug: 'tournoi' },
];
const contacts = [
  { friend_id: 2, username: 'Jaina', online_total: 1, characters: [{ name: 'Jainaprou', online: true }] },
  { friend_id: 3, username: 'Thrall', online_total: 0, characters: [{ name: 'Gromash', online: false }] },
  { friend_id: 4, username: 'Uther', online_total: 0, characters: null },
];
const messages = [
  { id: 1, mine: false, body: 'Salut ! Tu viens en donjon ?', ts: 1765870000 },
  { id: 2, mine: true, body: 'Oui, je me connecte dans 5 minutes.', ts: 1765870060 },
];

await setUp();
try {
  let page = await openPage({ answers: signedOutAnswers() });
  await page.locator('#btn-login').waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(out, 'login.png') });
  await page.click('#link-to-register');
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(out, 'register.png') });
  await page.closeAll();

  page = await openPage({
    answers: signedInAnswers({
      GetNews: news, GetContacts: contacts, GetMessages: messages,
      CheckForUpdate: { update: true, latest: '1.0.17', download_url: 'https://x.test/u', release_notes: 'Corrections et améliorations.' },
    }),
    storage: { wowPath: 'C:\\Jeux\\World of Warcraft\\Wow.exe', dlVariant: 'hd' },
  });
  await page.locator('.bnet-nc').first().waitFor();
  await page.locator('#update-banner').waitFor({ timeout: 5000 });
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(out, 'home.png') });
  await page.click('#btn-dismiss-update');
  await page.click('#bnet-version-btn');
  await page.screenshot({ path: join(out, 'home-variants.png') });
  await page.click('.rail-btn[data-page="kesnet"]');
  await page.click('.contact-item[data-id="2"]');
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(out, 'kesnet.png') });
  await page.closeAll();

  page = await openPage({
    viewport: { width: 900, height: 600 },
    answers: signedInAnswers({ GetNews: news, GetContacts: contacts }),
    storage: { wowPath: 'C:\\Program Files (x86)\\Un dossier de jeu vraiment très long\\Wow.exe' },
  });
  await page.locator('.bnet-nc').first().waitFor();
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(out, 'home-900.png') });
  await page.closeAll();

  page = await openPage({ answers: signedInAnswers({ GetNews: news }) });
  await page.click('#btn-install');
  await emit(page, 'download:progress', { percent: 42.4, speed: '12.5 MB/s', done: false, error: '', phase: 'Téléchargement du client', exePath: '' });
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(out, 'download.png') });
  await page.closeAll();
} finally {
  await tearDown();
}
