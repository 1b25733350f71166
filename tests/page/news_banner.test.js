// News strip, update banner, and the escaping every outside value goes through.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, kServiceUrl, openPage, setUp, signedInAnswers, tearDown } from './harness.js';

before(setUp);
after(tearDown);

async function newsPage(news) {
  const page = await openPage({ answers: signedInAnswers({ GetNews: news }) });
  await page.locator('#news-list > :not(.bnet-news-loading)').first().waitFor();
  return page;
}

describe('news strip', () => {
  test('first three articles; categories, colours, glass cards; texts as text', async () => {
    const news = [
      { title: '<b>Patch</b>', excerpt: 'Notes', category: 'patch-notes', slug: 'a', image_url: 'https://img.test/a.png' },
      { title: 'Fête', excerpt: '', category: 'evenement', slug: 'b', image_url: 'javascript:alert(1)' },
      { title: 'Sans catégorie', category: '', slug: 'c', image_url: '/relative.png' },
      { title: 'quatrième', category: 'communaute' },
      { title: 'cinquième' },
    ];
    const page = await newsPage(news);
    const cards = await page.$$eval('.bnet-nc', (els) => els.map((el) => ({
      glass: el.classList.contains('bnet-nc-glass'),
      color: el.style.getPropertyValue('--cat-color'),
      cat: el.querySelector('.bnet-nc-cat').textContent,
      title: el.querySelector('.bnet-nc-title').textContent,
      excerpt: el.querySelector('.bnet-nc-excerpt')?.textContent ?? null,
      picture: el.style.backgroundImage,
    })));
    assert.deepEqual(cards, [
      { glass: false, color: '#a855f7', cat: 'PATCH NOTES', title: '<b>Patch</b>', excerpt: 'Notes', picture: 'url("https://img.test/a.png")' },
      { glass: true, color: '#f59e0b', cat: 'ÉVÉNEMENT', title: 'Fête', excerpt: null, picture: '' },
      { glass: true, color: '#06b6d4', cat: 'COMMUNAUTÉ', title: 'Sans catégorie', excerpt: null, picture: '' },
    ]);
    assert.equal(await page.locator('.bnet-nc b').count(), 0);
    assert.deepEqual(page.problems, []);
    await page.closeAll();
  });

  test('a category outside the table is shown in upper case, escaped', async () => {
    const page = await newsPage([{ title: 't', category: 'tournoi<i>', slug: 's' }]);
    assert.equal(await page.textContent('.bnet-nc-cat'), 'TOURNOI<I>');
    assert.equal(await page.$eval('.bnet-nc', (el) => el.style.getPropertyValue('--cat-color')), '#a855f7');
    await page.closeAll();
  });

  const pictures = [
    'https://img.test/a").b{color:red}.c("',
    'https://img.test/a)b(c\'d',
    'http://img.test/back\\slash',
    'https://img.test/line\nbreak',
  ];
  for (const address of pictures) {
    test(`picture address ${JSON.stringify(address)} stays one background value`, async () => {
      const page = await newsPage([{ title: 't', slug: 's', image_url: address }]);
      const value = await page.$eval('.bnet-nc', (el) => el.style.backgroundImage);
      assert.match(value, /^url\(".*"\)$/s);
      // Undo CSS string escapes: what the value holds must be the address itself.
      const inner = value.slice(5, -2)
        .replace(/\\([0-9a-fA-F]{1,6}) ?|\\(.)/gs, (m, hex, ch) => (hex ? String.fromCodePoint(parseInt(hex, 16)) : ch));
      assert.equal(inner, address);
      assert.equal(await page.$eval('.bnet-nc', (el) => el.getAttribute('style').includes('color: red')), false);
      await page.closeAll();
    });
  }

  test('a click opens the article, its slug as one percent-encoded segment', async () => {
    const page = await newsPage([
      { title: 'a', slug: 'mise à jour/1 ok~_.-' },
      { title: 'b', slug: '' },
      { title: 'c', slug: "x!'()*" },
    ]);
    const cards = page.locator('.bnet-nc');
    await cards.nth(0).click();
    await cards.nth(1).click();
    await cards.nth(2).click();
    assert.deepEqual(await page.evaluate(() => window.__host.shellCalls), [
      ['openUrl', `${kServiceUrl}/news/mise%20%C3%A0%20jour%2F1%20ok~_.-`],
      ['openUrl', `${kServiceUrl}/news/x%21%27%28%29%2A`],
    ]);
    await page.closeAll();
  });

  const notes = [
    { answer: null, note: 'Aucune actualité pour l\'instant.' },
    { answer: [], note: 'Aucune actualité pour l\'instant.' },
    { answer: { reject: 'refused' }, note: 'Impossible de charger les news.' },
  ];
  for (const n of notes) {
    test(`GetNews ${JSON.stringify(n.answer)} shows "${n.note}"`, async () => {
      const page = await newsPage(n.answer);
      assert.equal(await page.textContent('#news-list .news-empty'), n.note);
      await page.closeAll();
    });
  }

  test('the sign-in screen asks for no news; each full render of the main layout does', async () => {
    const page = await openPage({
      answers: signedInAnswers({ GetSession: null, GetNews: [], Login: { ok: true, username: 'A', accountId: 1, token: 't' } }),
    });
    await page.locator('#page-login').waitFor();
    assert.equal((await calls(page, 'GetNews')).length, 0);
    await page.fill('#inp-user', 'a');
    await page.fill('#inp-pass', 'b');
    await page.click('#btn-login');
    await page.locator('.news-empty').waitFor();
    assert.equal((await calls(page, 'GetNews')).length, 1);
    await page.closeAll();
  });
});

describe('update banner', () => {
  async function bannerPage(update, applyAnswer) {
    const page = await openPage({
      clock: true,
      answers: signedInAnswers({ CheckForUpdate: { update: true, current: '1.0.16', ...update }, ApplyUpdate: applyAnswer }),
    });
    await page.locator('#bnet-bottom-bar').waitFor();
    await page.clock.runFor(2000);
    await page.locator('#update-banner').waitFor();
    return page;
  }

  test('version and notes as text; empty notes leave no line; dismiss removes it', async () => {
    let page = await bannerPage({ latest: '<b>2.0</b>', download_url: 'u', release_notes: '<i>notes</i>' }, { ok: true });
    assert.equal(await page.textContent('.update-banner-inner b'), 'v<b>2.0</b>');
    assert.equal(await page.textContent('.update-notes'), '<i>notes</i>');
    assert.equal(await page.evaluate(() => document.querySelector('#app').firstElementChild.id), 'update-banner');
    assert.equal(await page.isVisible('#update-progress-wrap'), false);
    await page.click('#btn-dismiss-update');
    assert.equal(await page.locator('#update-banner').count(), 0);
    await page.closeAll();

    page = await bannerPage({ latest: '2.0', download_url: 'u', release_notes: '' }, { ok: true });
    assert.equal(await page.locator('.update-notes').count(), 0);
    await page.closeAll();
  });

  test('a long hand-off holds the bar at 90 %, then the success state', async () => {
    const page = await bannerPage({ latest: '2.0', download_url: 'https://dl.test/up', release_notes: '' }, { hold: true });
    await page.click('#btn-do-update');
    assert.equal(await page.textContent('#btn-do-update'), '↓ Téléchargement…');
    assert.equal(await page.isDisabled('#btn-do-update'), true);
    assert.equal(await page.isVisible('#btn-dismiss-update'), false);
    assert.deepEqual(await calls(page, 'ApplyUpdate'), [['https://dl.test/up']]);
    const seen = [];
    for (let i = 0; i < 120; i++) {
      await page.clock.runFor(300);
      seen.push(Number((await page.textContent('#update-progress-label')).match(/(\d+)%$/)?.[1]));
    }
    assert.ok(seen.every((v, i) => v <= 90 && (i === 0 || v >= seen[i - 1])), seen.join(','));
    assert.equal(seen.at(-1), 90);
    await page.evaluate(() => window.__host.settle('ApplyUpdate', { ok: true }));
    await page.waitForFunction(() => document.querySelector('#btn-do-update').textContent === '✓ Installation…');
    assert.equal(await page.textContent('#update-progress-label'), 'Installation en cours… Le launcher va redémarrer.');
    assert.equal(await page.$eval('#update-progress-fill', (el) => el.style.width), '100%');
    assert.equal(await page.isDisabled('#btn-do-update'), true);
    await page.closeAll();
  });

  test('a failed hand-off: the alert, then the banner as before', async () => {
    const page = await bannerPage({ latest: '2.0', download_url: 'u', release_notes: '' }, { ok: false, error: 'signature invalide' });
    const alerted = new Promise((resolve) => {
      page.once('dialog', async (d) => { resolve(d.message()); await d.accept(); });
    });
    await page.click('#btn-do-update');
    assert.equal(await alerted, 'Erreur MAJ : signature invalide');
    await page.waitForFunction(() => !document.querySelector('#btn-do-update').disabled);
    assert.equal(await page.textContent('#btn-do-update'), 'Mettre à jour');
    assert.equal(await page.isVisible('#btn-dismiss-update'), true);
    assert.equal(await page.isVisible('#update-progress-wrap'), false);
    await page.closeAll();
  });

  test('no banner for a negative or failed check', async () => {
    for (const answer of [{ update: false, error: 'x' }, { reject: 'refused' }, null]) {
      const page = await openPage({ clock: true, answers: signedInAnswers({ CheckForUpdate: answer }) });
      await page.locator('#bnet-bottom-bar').waitFor();
      await page.clock.runFor(3000);
      assert.equal((await calls(page, 'CheckForUpdate')).length, 1);
      assert.equal(await page.locator('#update-banner').count(), 0);
      assert.deepEqual(page.problems, []);
      await page.closeAll();
    }
  });
});

test('escapeHtml', async () => {
  const page = await openPage({ answers: signedInAnswers() });
  const cases = [
    [null, ''], [undefined, ''], [false, ''], [0, ''], ['', ''],
    ['a&b<c>d"e\'f', 'a&amp;b&lt;c&gt;d&#34;e&#39;f'],
    ['&lt;', '&amp;lt;'],
    [42, '42'], [true, 'true'], ['0', '0'],
  ];
  const got = await page.evaluate(async (inputs) => {
    const { escapeHtml } = await import('/src/escape.js');
    return inputs.map((v) => escapeHtml(v));
  }, cases.map(([input]) => input));
  assert.deepEqual(got, cases.map(([, out]) => out));
  await page.closeAll();
});

test('a user name that begins with markup stays text in the avatar and its title', async () => {
  const page = await openPage({ answers: signedInAnswers({ GetSession: { token: 't', accountId: 1, username: '<img src=x onerror="window.__pwned=1">' } }) });
  await page.locator('#rail-avatar').waitFor();
  assert.equal(await page.textContent('#rail-avatar'), '<');
  assert.equal(await page.getAttribute('#btn-logout', 'title'), 'Déconnexion — <img src=x onerror="window.__pwned=1">');
  assert.equal(await page.locator('#icon-rail img[src="x"]').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.closeAll();
});
