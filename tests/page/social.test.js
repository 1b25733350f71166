// KesNET page: friends list, conversation, sending, adding, and the poller's events.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, emit, openPage, setUp, signedInAnswers, tearDown } from './harness.js';

before(setUp);
after(tearDown);

const hostile = '<img src=x onerror="window.__pwned=1">';

async function socialPage(answers, options = {}) {
  const page = await openPage({ answers: signedInAnswers(answers), ...options });
  await page.locator('.rail-btn[data-page="kesnet"]').click();
  await page.locator('#page-kesnet.active').waitFor();
  return page;
}

async function listLines(page) {
  return page.$$eval('#contacts-list > *', (els) => els.map((el) => {
    if (el.classList.contains('section-label')) return `[${el.textContent}]`;
    if (el.classList.contains('contact-item')) {
      const dot = el.querySelector('.contact-dot').classList.contains('online') ? 'on' : 'off';
      const char = el.querySelector('.contact-char')?.textContent;
      return `${el.querySelector('.contact-name').textContent} ${dot}${char === undefined ? '' : ` (${char})`}`;
    }
    return el.innerText.replace(/\n/g, ' | ');
  }));
}

describe('friends list', () => {
  test('groups, dots and character lines, names shown as text', async () => {
    const contacts = [
      { friend_id: 1, username: 'Bolvar', online_total: 0, characters: [{ name: 'Bol', online: false }, { name: 'Var', online: false }] },
      { friend_id: 2, username: 'Jaina', online_total: 2, characters: [{ name: 'Off', online: false }, { name: 'Prou', online: true }] },
      { friend_id: 3, username: 'Uther', characters: null },
      { friend_id: 4, username: hostile, online_total: 0, characters: [{ name: '<b>c</b>', online: false }] },
      { friend_id: 5, username: 'Thrall', online_total: 1, characters: [] },
    ];
    const page = await socialPage({ GetContacts: contacts });
    assert.deepEqual(await listLines(page), [
      '[En ligne — 2]', 'Jaina on (Prou)', 'Thrall on',
      '[Hors ligne — 3]', 'Bolvar off (Bol)', 'Uther off', `${hostile} off (<b>c</b>)`,
    ]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('#contacts-list img, #contacts-list b').count(), 0);
    assert.deepEqual(page.problems, []);
    await page.closeAll();
  });

  test('no friends: the hint after a full render, the short note after an event', async () => {
    const page = await socialPage({ GetContacts: null });
    assert.deepEqual(await listLines(page), ['Aucun contact. | Ajoute quelqu\'un ci-dessus.']);
    await emit(page, 'kesnet:contacts', [{ friend_id: 2, username: 'Jaina', online_total: 1, characters: null }]);
    assert.deepEqual(await listLines(page), ['[En ligne — 1]', 'Jaina on']);
    await emit(page, 'kesnet:contacts', null);
    assert.deepEqual(await listLines(page), ['Aucun contact.']);
    await page.closeAll();
  });
});

describe('conversation', () => {
  const contacts = [
    { friend_id: 2, username: 'Jaina', online_total: 1, characters: null },
    { friend_id: 0, username: 'Zero', online_total: 0, characters: null },
  ];

  test('opening shows the messages in order, sides, local time of day, bodies as text', async () => {
    const messages = [
      { id: 1, mine: false, body: hostile, ts: Date.UTC(2026, 0, 15, 8, 7) / 1000 },
      { id: 2, mine: true, body: 'Salut', ts: Date.UTC(2026, 6, 1, 21, 5) / 1000 },
      { id: 3, mine: false, body: 'sans heure', ts: 0 },
    ];
    const page = await socialPage({ GetContacts: contacts, GetMessages: messages }, { timezoneId: 'Europe/Paris' });
    await page.click('.contact-item[data-id="2"]');
    await page.locator('.msg').first().waitFor();
    assert.deepEqual(await calls(page, 'GetMessages'), [[2]]);
    const shown = await page.$$eval('.msg', (els) => els.map((m) => [m.className, m.querySelector('.msg-bubble').textContent, m.querySelector('.msg-time').textContent]));
    assert.deepEqual(shown, [['msg theirs', hostile, '09:07'], ['msg mine', 'Salut', '23:05'], ['msg theirs', 'sans heure', '']]);
    assert.equal(await page.textContent('#chat-name'), 'Jaina');
    assert.equal(await page.textContent('#chat-status'), '● En ligne');
    assert.equal(await page.locator('.contact-item.active').getAttribute('data-contact'), 'Jaina');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.closeAll();
  });

  test('an empty conversation, and a friend who left the list shows offline', async () => {
    const page = await socialPage({ GetContacts: contacts, GetMessages: null });
    await page.click('.contact-item[data-id="2"]');
    await page.locator('.chat-start').waitFor();
    assert.equal(await page.textContent('.chat-start'), 'Début de la conversation');
    await emit(page, 'kesnet:contacts', []);
    assert.equal(await page.textContent('#chat-name'), 'Jaina');
    assert.equal(await page.textContent('#chat-status'), '○ Hors ligne');
    await page.closeAll();
  });

  const sends = [
    { name: 'Enter sends the trimmed text and reloads', friend: 2, typed: '  bonjour  ', how: 'Enter', sent: [[2, 'bonjour']], fieldAfter: '' },
    { name: 'the button sends too', friend: 2, typed: 'yo', how: 'button', sent: [[2, 'yo']], fieldAfter: '' },
    { name: 'a blank message is not sent and stays', friend: 2, typed: '   ', how: 'Enter', sent: [], fieldAfter: '   ' },
    { name: 'a friend numbered 0 cannot be written to', friend: 0, typed: 'hé', how: 'Enter', sent: [], fieldAfter: 'hé' },
  ];
  for (const s of sends) {
    test(`send: ${s.name}`, async () => {
      const page = await socialPage({
        GetContacts: contacts,
        GetMessages: { sequence: [[], [{ id: 9, mine: true, body: 'bonjour', ts: 0 }]] },
        SendMessage: { ok: true },
      });
      await page.click(`.contact-item[data-id="${s.friend}"]`);
      await page.locator('#chat-input').waitFor();
      await page.fill('#chat-input', s.typed);
      if (s.how === 'Enter') await page.press('#chat-input', 'Enter');
      else await page.click('#btn-send');
      if (s.sent.length) await page.locator('.msg').waitFor();
      assert.deepEqual(await calls(page, 'SendMessage'), s.sent);
      assert.equal((await calls(page, 'GetMessages')).length, 1 + s.sent.length);
      assert.equal(await page.inputValue('#chat-input'), s.fieldAfter);
      await page.closeAll();
    });
  }

  test('the draft, its focus and caret survive the rebuilds of each poll', async () => {
    const page = await socialPage({ GetContacts: contacts, GetMessages: [] });
    await page.click('.contact-item[data-id="2"]');
    await page.locator('#chat-input').waitFor();
    await page.fill('#chat-input', 'bonjour à tous');
    await page.evaluate(() => document.querySelector('#chat-input').setSelectionRange(3, 7));
    await emit(page, 'kesnet:unread', 1);
    await emit(page, 'kesnet:contacts', contacts);
    await page.waitForFunction(() => window.__host.callsOf('GetMessages').length === 2);
    const kept = await page.evaluate(() => {
      const input = document.querySelector('#chat-input');
      return [input.value, document.activeElement === input, input.selectionStart, input.selectionEnd];
    });
    assert.deepEqual(kept, ['bonjour à tous', true, 3, 7]);
    await page.closeAll();
  });

  test('the list keeps its scroll position unless new messages arrived', async () => {
    const many = Array.from({ length: 40 }, (_, i) => ({ id: i + 1, mine: i % 2 === 0, body: `message ${i + 1}`, ts: 0 }));
    const more = [...many, { id: 41, mine: false, body: 'nouveau', ts: 0 }];
    const page = await socialPage({ GetContacts: contacts, GetMessages: { sequence: [many, many, more] } });
    await page.click('.contact-item[data-id="2"]');
    const atEnd = () => page.evaluate(() => {
      const l = document.querySelector('#chat-msgs');
      return l.scrollTop > 0 && Math.abs(l.scrollHeight - l.clientHeight - l.scrollTop) < 2;
    });
    await page.waitForFunction(() => {
      const l = document.querySelector('#chat-msgs');
      return l && l.scrollTop > 0 && Math.abs(l.scrollHeight - l.clientHeight - l.scrollTop) < 2;
    });
    await page.evaluate(() => { document.querySelector('#chat-msgs').scrollTop = 100; });
    await emit(page, 'kesnet:unread', 1); // same messages
    await page.waitForFunction(() => window.__host.callsOf('GetMessages').length === 2);
    await page.waitForTimeout(150);
    assert.equal(await page.evaluate(() => document.querySelector('#chat-msgs').scrollTop), 100);
    await emit(page, 'kesnet:unread', 1); // one new message
    await page.locator('text=nouveau').waitFor();
    await page.waitForFunction(() => {
      const l = document.querySelector('#chat-msgs');
      return Math.abs(l.scrollHeight - l.clientHeight - l.scrollTop) < 2;
    });
    assert.equal(await atEnd(), true);
    await page.closeAll();
  });

  const unreadCases = [
    { count: 0, friend: 2, reloads: 0 },
    { count: 3, friend: 2, reloads: 1 },
    { count: 3, friend: 0, reloads: 0 },
  ];
  for (const u of unreadCases) {
    test(`unread event ${u.count} with friend ${u.friend} open reloads ${u.reloads} time(s)`, async () => {
      const page = await socialPage({ GetContacts: contacts, GetMessages: [] });
      await page.click(`.contact-item[data-id="${u.friend}"]`);
      await page.locator('#chat-input').waitFor();
      await emit(page, 'kesnet:unread', u.count);
      await page.waitForTimeout(100);
      assert.equal((await calls(page, 'GetMessages')).length, 1 + u.reloads);
      await page.closeAll();
    });
  }
});

test('adding a friend: Enter sends the trimmed name, empties the field, refreshes the list', async () => {
  const page = await socialPage({
    GetContacts: { sequence: [[], [{ friend_id: 5, username: 'Thrall', online_total: 0, characters: null }]] },
    AddContact: { ok: false },
  });
  await page.fill('#inp-add-contact', '   ');
  await page.press('#inp-add-contact', 'Enter');
  await page.fill('#inp-add-contact', ' Thrall ');
  await page.press('#inp-add-contact', 'ArrowLeft');
  assert.deepEqual(await calls(page, 'AddContact'), []);
  await page.press('#inp-add-contact', 'Enter');
  await page.locator('.contact-item').waitFor();
  assert.deepEqual(await calls(page, 'AddContact'), [['Thrall']]);
  assert.equal(await page.inputValue('#inp-add-contact'), '');
  assert.deepEqual(await listLines(page), ['[Hors ligne — 1]', 'Thrall off']);
  await page.closeAll();
});
