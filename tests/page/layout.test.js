// The look at the window's minimum size (900 by 600): panels side by side, equal news
// cards, long texts cut inside their boxes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openPage, setUp, signedInAnswers, tearDown } from './harness.js';

before(setUp);
after(tearDown);

const longWords = 'Un très long titre de nouvelle qui ne tient pas sur deux lignes dans une carte étroite du bandeau';

test('minimum window: layout holds, long texts are cut', async () => {
  const page = await openPage({
    viewport: { width: 900, height: 600 },
    storage: { wowPath: 'C:\\Program Files (x86)\\Un dossier de jeu vraiment très long\\Wow.exe' },
    answers: signedInAnswers({
      GetNews: [1, 2, 3].map((i) => ({ title: `${longWords} ${i}`, excerpt: longWords, category: 'evenement', slug: `n${i}` })),
      GetContacts: [{ friend_id: 2, username: 'Jaina', online_total: 1, characters: null }],
      GetMessages: [],
    }),
  });
  await page.locator('.bnet-nc').first().waitFor();
  const news = await page.$$eval('.bnet-nc', (els) => els.map((el) => {
    const r = el.getBoundingClientRect();
    const title = el.querySelector('.bnet-nc-title');
    const excerpt = el.querySelector('.bnet-nc-excerpt');
    return { width: Math.round(r.width), titleCut: title.scrollHeight > title.clientHeight, excerptCut: excerpt.scrollWidth > excerpt.clientWidth };
  }));
  assert.equal(new Set(news.map((n) => n.width)).size, 1, JSON.stringify(news));
  assert.ok(news.every((n) => n.titleCut && n.excerptCut), JSON.stringify(news));
  const dir = await page.$eval('.bnet-detected-dir', (el) => ({ width: el.getBoundingClientRect().width, cut: el.scrollWidth > el.clientWidth, overflow: getComputedStyle(el).textOverflow }));
  assert.ok(dir.width <= 160 && dir.cut && dir.overflow === 'ellipsis', JSON.stringify(dir));

  await page.click('.rail-btn[data-page="kesnet"]');
  await page.click('.contact-item');
  await page.locator('#chat-input').waitFor();
  const boxes = await page.evaluate(() => ['#icon-rail', '#contacts-panel', '#chat-panel'].map((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, width: r.width };
  }));
  assert.equal(Math.round(boxes[0].width), 68);
  assert.equal(Math.round(boxes[1].width), 230);
  assert.ok(boxes[2].width > 300, JSON.stringify(boxes));
  assert.ok(boxes[0].right <= boxes[1].left + 0.5 && boxes[1].right <= boxes[2].left + 0.5, JSON.stringify(boxes));
  assert.ok(boxes.every((b) => b.top === boxes[0].top), JSON.stringify(boxes));
  assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= window.innerHeight), true);
  assert.equal(await page.evaluate(() => window.kestraleBackend), undefined);
  assert.deepEqual(page.problems, []);
  await page.closeAll();
});
