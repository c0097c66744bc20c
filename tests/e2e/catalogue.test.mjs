// Browser tests of the catalogue pages: Debian's Chromium (headless, driven
// by playwright-core) against the real QX8_WWW service and the qxsim main
// server simulator, both started here on free loopback ports with a private
// data folder. No request may leave loopback: the resolver maps every other
// name to nothing, every non-loopback request is aborted and counted, and
// none may have been asked for. The pages are checked as a reader's tools
// check them: axe-core (WCAG 2.0/2.1 A and AA) at desktop and phone width,
// html-validate over the HTML as served, and a keyboard walk of the form.
//
//   node catalogue.test.mjs BIN_DIR OUT_DIR
//
// BIN_DIR holds QX8_WWW and qxsim; screenshots go to OUT_DIR. Exit status 0
// when every check passed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import {
  chromiumFlags, demoCatalogue, firstRecord, fixtureCatalogue, isLoopback, startService, startSimulator,
  stop,
} from './catalogueServer.mjs';
import { axeCheck, axeVersion, htmlValidateVersion, validateHtml, wcagTags } from './pageChecks.mjs';
import { rulesOff } from './htmlvalidate.config.mjs';

const binDir = path.resolve(process.argv[2] ?? 'build/bin');
const outDir = path.resolve(process.argv[3] ?? 'build/e2e');
// Every request of a context: loopback ones go on, others are aborted and
// remembered. A style sheet, script or image must come back as one: the
// service answers an unknown address with an empty page, so a file it does
// not serve shows as the wrong kind (or an error status). What the browser
// had to complain of (console errors and warnings: markup it had to repair,
// a failed load, a script error) is remembered too.
const expectedKinds = { stylesheet: /^text\/css/, script: /^text\/javascript/, image: /^image\// };
async function guard(context, blocked, unserved, complaints) {
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (isLoopback(url)) return route.continue();
    blocked.push(url);
    return route.abort('blockedbyclient');
  });
  context.on('response', (response) => {
    const kind = expectedKinds[response.request().resourceType()];
    const type = response.headers()['content-type'] ?? '';
    // A page the service answers 503 (the main server failing) is no file.
    const notice = response.request().resourceType() === 'document' && response.status() === 503;
    if (!notice && (response.status() >= 400 || (kind && !kind.test(type))))
      unserved.push(`${response.url()} (${response.status()} ${type})`);
  });
  context.on('console', (message) => {
    // The browser notes a page that came with 503 (the notice); that is no fault of the page.
    if (/status of 503/.test(message.text()) && /\/(SEARCH|DETAIL)\?/i.test(message.location().url)) return;
    if (['error', 'warning'].includes(message.type()))
      complaints.push(`${message.type()}: ${message.text()} (${message.location().url})`);
  });
  context.on('weberror', (error) => complaints.push(`script error: ${error.error().message}`));
}

// How far the page reaches past the screen's width (0 when nothing scrolls
// sideways), measured against the layout's width: a phone zooms out to show a
// page that is too wide, which widens innerWidth with it.
const sideways = () => document.documentElement.scrollWidth - document.documentElement.clientWidth;

async function search(page, base, text) {
  await page.goto(`${base}/`);
  await page.fill('input[name="srchtext"]', text);
  await Promise.all([page.waitForURL(/SEARCH\?/i), page.click('input[type="submit"]')]);
}

const checks = [];
function check(name, fn) {
  checks.push({ name, fn });
}

check('the front page shows the form and the prompt', async ({ page, base }) => {
  await page.goto(`${base}/`);
  await page.waitForSelector('input[name="srchtext"]');
  assert.match(await page.textContent('body'), /Please enter your Search text OR login for more options/);
  assert.equal(await page.title(), 'Search');
  // The style sheet and the logo came from the web root; the logo is
  // announced by the library's name.
  assert.notEqual(await page.$eval('body', (b) => getComputedStyle(b).backgroundColor), 'rgba(0, 0, 0, 0)');
  assert.ok(await page.$eval('img[alt="Demo School Library"]', (img) => img.naturalWidth) > 0);
});

check('a search lists grouped titles with their copies', async ({ page, base, shots }) => {
  await search(page, base, 'opera');
  const body = await page.textContent('body');
  // The summary counts the titles listed, then the copies where they differ.
  const summary = body.match(/"Start of Word" search for "opera" in "Searchable" -> (\d+) titles?(?: \((\d+) copies\))?/);
  assert.ok(summary, 'summary line');
  assert.equal(Number(summary[1]), (await page.$$('article')).length);
  if (summary[2]) assert.ok(Number(summary[2]) > Number(summary[1]));
  assert.match(body, /\( \d+ of \d+ available \)/);
  const headings = await page.$$eval('div[role="main"] h2', (hs) => hs.map((h) => h.textContent));
  assert.ok(headings.length >= 1, 'results are grouped');
  for (const h of headings)
    assert.ok(['Exact Title Match', 'Found at start of Title', 'Found somewhere in title',
      'Found elsewhere in record'].includes(h), h);
  assert.ok((await page.$$('article')).length >= 2);
  await shots(page, 'search');
});

check('a title opens its record, copies and QR code', async ({ page, base, shots, phonePage }) => {
  await search(page, base, 'feminism');
  await Promise.all([page.waitForURL(/DETAIL\?id=\d+/i), page.click('article a[href^="DETAIL?id="]')]);
  // The tab names the record (shortened to what a tab shows), not "Detail".
  assert.equal(await page.title(), 'Global feminism : transnational women\'s activism, organizing, and…');
  const record = await page.textContent('div[role="main"]');
  assert.match(record, /Global feminism/);
  assert.match(record, /Subjects/);
  const headers = await page.$$eval('table[border] th', (ths) => ths.map((t) => t.textContent));
  assert.deepEqual(headers, ['Status', 'Expected', 'Dewey', 'Barcode', 'Library']);
  const states = await page.$$eval('table[border] tbody tr td:first-child', (tds) => tds.map((t) => t.textContent));
  assert.ok(states.length >= 1);
  for (const s of states) assert.ok(s === 'IN' || s === 'OUT', s);
  const qr = await page.waitForSelector('img[src*="QR"]');
  await page.waitForFunction((img) => img.complete, qr);
  // The QR code, not the cover placeholder in its place: a square image,
  // said to hold the title's address, scaled up without smoothing.
  const [width, height] = await qr.evaluate((img) => [img.naturalWidth, img.naturalHeight]);
  assert.ok(width > 0 && width === height, `the QR image loaded (${width} x ${height})`);
  assert.equal(await qr.getAttribute('alt'), "QR code of this title's web address");
  assert.equal(await qr.evaluate((img) => getComputedStyle(img).imageRendering), 'pixelated');
  assert.equal(await page.getAttribute('div[role="main"] img[src$="empty.jpg"]', 'alt'), 'No cover');
  // At desktop width the images stand left of the record, as designed.
  const left = await page.$eval('div[role="main"] img', (img) => img.getBoundingClientRect().right);
  const title = await page.$eval('div[role="main"] h2', (h) => h.getBoundingClientRect().left);
  assert.ok(left <= title, `images left of the title (${left} / ${title})`);
  await shots(page, 'detail');

  // On the phone: the title first, then the images; each copy one block
  // whose values are named, and nothing that has to be scrolled sideways.
  const phone = await phonePage.evaluate(() => {
    const box = (el) => el.getBoundingClientRect();
    const table = document.querySelector('table[border]');
    const rows = [...table.tBodies[0].rows];
    return {
      titleBottom: box(document.querySelector('div[role="main"] h2')).bottom,
      imagesTop: Math.min(...[...document.querySelectorAll('div[role="main"] img')].map((i) => box(i).top)),
      sideways: [...document.querySelectorAll('div[role="main"] *')]
        .filter((el) => el.scrollWidth > el.clientWidth + 1 && /auto|scroll/.test(getComputedStyle(el).overflowX))
        .map((el) => el.tagName),
      rows: rows.map((r) => ({
        display: getComputedStyle(r).display,
        names: [...r.cells].map((c) => getComputedStyle(c, '::before').content.replace(/ \/ ""$/, '')),
        stacked: [...r.cells].every((c, i, cells) => i === 0 || box(c).top >= box(cells[i - 1]).bottom - 1),
      })),
    };
  });
  assert.ok(phone.titleBottom <= phone.imagesTop, `title above the images on a phone (${JSON.stringify(phone)})`);
  assert.deepEqual(phone.sideways, []);
  assert.ok(phone.rows.length >= 1);
  for (const row of phone.rows) {
    assert.equal(row.display, 'block');
    assert.deepEqual(row.names, ['"Status"', '"Expected"', '"Dewey"', '"Barcode"', '"Library"']);
    assert.ok(row.stacked, 'a copy\'s values stand one under another');
  }
});

check('the search form: labelled controls, walked by the keyboard in order, focus shown', async ({ page, base, phonePage }) => {
  await page.goto(`${base}/`);
  // Each list and the text box are found by their visible label.
  for (const [label, name] of [['Search Text', 'srchtext'], ['Field to Search', 'srchfield'],
    ['Search Method', 'srchmethod'], ['Results sorted by', 'sortorder']])
    assert.equal(await page.getByLabel(label, { exact: true }).getAttribute('name'), name, label);

  // The text box has the focus on arrival; one step back is the header's link.
  const describe = (handle) => handle.evaluate((el) => {
    const s = getComputedStyle(el);
    return {
      id: el.id || el.type || el.getAttribute('href'),
      ring: [s.outlineStyle, s.outlineWidth, s.outlineColor, s.boxShadow].join(' '),
    };
  });
  const focused = async () => describe(await page.evaluateHandle(() => document.activeElement));
  assert.equal((await focused()).id, 'srchtext');
  await page.keyboard.press('Shift+Tab');
  const walk = [await focused()];
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('Tab');
    walk.push(await focused());
  }
  // The link, then the text box, its button beside it, and the three lists
  // of the second row: the order a reader sees them in.
  assert.deepEqual(walk.map((w) => w.id), ['Clear', 'srchtext', 'submit', 'srchfield', 'srchmethod', 'sortorder']);
  // The same controls without the focus look different: the ring is the focus.
  await page.evaluate(() => document.activeElement.blur());
  const selectors = ['a[href="Clear"]', '#srchtext', 'input[type="submit"]', '#srchfield', '#srchmethod', '#sortorder'];
  for (let i = 0; i < walk.length; i++) {
    const plain = await describe(await page.$(selectors[i]));
    assert.notEqual(walk[i].ring, plain.ring, `focus visible on ${walk[i].id}`);
    const [style, width] = walk[i].ring.split(' ');
    assert.ok(style === 'solid' && parseFloat(width) >= 2, `a ring of 2px or more on ${walk[i].id}: ${walk[i].ring}`);
  }

  // On a phone no label of the form breaks inside a word.
  await phonePage.goto(`${base}/`);
  const labels = await phonePage.evaluate(() => [...document.querySelectorAll('form label')].map((label) => {
    const text = label.firstChild;
    const broken = [];
    for (const m of text.data.matchAll(/[^\s\u00a0]+/g)) {
      const range = document.createRange();
      range.setStart(text, m.index);
      range.setEnd(text, m.index + m[0].length);
      if (new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1) broken.push(m[0]);
    }
    return broken;
  }));
  assert.equal(labels.length, 4);
  assert.deepEqual(labels.flat(), []);
});

// The pages a reader meets, found in the demo catalogue: the front page, a
// search with results, one without, two records (one with a link and its QR
// code, one with a series), and the configuration and account answers.
async function readerPages(base) {
  return [
    ['front', '/'],
    ['search', '/SEARCH?srchtext=opera&srchfield=searchable&srchmethod=1&sortorder=title'],
    ['no-result', '/SEARCH?srchtext=xyzzy&srchfield=title&srchmethod=1&sortorder=title'],
    ['detail', await firstRecord(base, 'srchtext=feminism')],
    ['detail-series', await firstRecord(base, 'srchtext=pets&srchfield=series')],
    ['configuration', '/config'],
    ['account', '/login'],
  ];
}

check(`axe-core ${axeVersion}: no WCAG 2.0/2.1 A or AA violation, desktop and phone`, async ({ page, base, phonePage }) => {
  // The rules in use find what the old form got wrong: a list without a name.
  await page.goto(`${base}/`);
  await page.setContent('<!doctype html><html lang="en"><head><title>t</title></head><body><main>' +
    '<select name="x"><option>a</option></select><a href="y"></a></main></body></html>');
  const bad = await axeCheck(page);
  assert.deepEqual(bad.violations.map((v) => v.id).sort(), ['link-name', 'select-name']);

  const failures = [];
  for (const [name, address] of await readerPages(base)) {
    for (const [width, p] of [['desktop', page], ['phone', phonePage]]) {
      await p.goto(`${base}${address}`);
      await p.waitForLoadState('load');
      const result = await axeCheck(p);
      const byRule = result.violations.map((v) => `${v.id} (${v.impact}, ${v.nodes.length}: ${v.nodes.slice(0, 3).join(', ')})`);
      console.log(`       axe ${name.padEnd(14)} ${width.padEnd(8)} violations ${result.violations.length}` +
        `${byRule.length ? `: ${byRule.join('; ')}` : ''}; rules passed ${result.passes}` +
        `${result.incomplete.length ? `; to review by a person: ${result.incomplete.join(', ')}` : ''}`);
      if (result.violations.length) failures.push(`${name} ${width}: ${byRule.join('; ')}`);
    }
  }
  assert.deepEqual(failures, [], `tags ${wcagTags.join(', ')}`);
});

// The shipped languages, each with the header's link text in it.
const languages = [['fr', 'Nouvelle recherche'], ['de', 'Neue Suche'], ['es', 'Nueva búsqueda']];

check('each shipped language: chosen by the browser, axe 0 at desktop and phone, nothing sideways at 320 px',
  async ({ page, base, phonePage, narrowPage, newContext, shots }) => {
    // A browser set to Canadian French gets the French pages.
    const canadian = await newContext({ locale: 'fr-CA' });
    try {
      const p = await canadian.newPage();
      await p.goto(`${base}/`);
      assert.equal(await p.getAttribute('html', 'lang'), 'fr');
      assert.match(await p.textContent('header'), /Nouvelle\s+recherche/);
    } finally {
      await canadian.close();
    }

    const failures = [];
    const detail = await firstRecord(base, 'srchtext=feminism');
    for (const [lang, text] of languages) {
      const pages = [
        ['search', `/SEARCH?srchtext=opera&srchfield=searchable&srchmethod=1&sortorder=title&lang=${lang}`],
        ['detail', `${detail}&lang=${lang}`],
      ];
      for (const [name, address] of pages) {
        for (const [width, p] of [['desktop', page], ['phone', phonePage], ['320px', narrowPage]]) {
          await p.goto(`${base}${address}`);
          await p.waitForLoadState('load');
          assert.equal(await p.getAttribute('html', 'lang'), lang, `${lang} ${name}`);
          assert.match(await p.textContent('header'), new RegExp(text.replace(' ', '\\s+')));
          // Each language of the chooser is named in itself, in its own language.
          const chooser = await p.$$eval('footer nav [lang]', (els) => els.map((el) => `${el.lang}:${el.textContent}`));
          assert.deepEqual(chooser, ['en:English', 'de:Deutsch', 'es:Español', 'fr:Français']);
          if (width === '320px') {
            const overflow = await p.evaluate(sideways);
            if (overflow > 0) failures.push(`${lang} ${name}: ${overflow}px wider than 320 px`);
            continue;
          }
          const result = await axeCheck(p);
          const byRule = result.violations.map((v) => `${v.id} (${v.nodes.slice(0, 3).join(', ')})`);
          console.log(`       axe ${lang} ${name.padEnd(7)} ${width.padEnd(8)} violations ${result.violations.length}` +
            `${byRule.length ? `: ${byRule.join('; ')}` : ''}; rules passed ${result.passes}`);
          if (byRule.length) failures.push(`${lang} ${name} ${width}: ${byRule.join('; ')}`);
        }
      }
    }
    assert.deepEqual(failures, []);
    await page.goto(`${base}/SEARCH?srchtext=opera&srchfield=searchable&srchmethod=1&sortorder=title&lang=fr`);
    await shots(page, 'search-fr');
    await page.goto(`${base}${detail}&lang=fr`);
    await shots(page, 'detail-fr');
  });

// Text at 200 % (WCAG 1.4.4 and 1.4.10), enlarged the two ways a reader does:
// the browser's text size (Chromium's default font size, as its settings
// set it) and a zoom of the text alone (every size doubled by the page's root).
// Nothing may scroll sideways on a phone, the narrowest phone or a desktop.
check('text at 200 %: nothing scrolls sideways at 390, 320 and 1280 px, in every language', async ({ base, newContext }) => {
  const detail = await firstRecord(base, 'srchtext=feminism');
  const failures = [];
  const figures = [];
  for (const [width, height] of [[390, 844], [320, 640], [1280, 900]]) {
    const mobile = width < 1000;
    for (const how of ['text size', 'text zoom']) {
      const context = await newContext({ viewport: { width, height }, isMobile: mobile, hasTouch: mobile });
      try {
        const p = await context.newPage();
        if (how === 'text size') {
          const cdp = await context.newCDPSession(p);
          await cdp.send('Page.setFontSizes', { fontSizes: { standard: 32, fixed: 26 } });
        } else {
          await context.addInitScript(() => document.addEventListener('DOMContentLoaded', () => {
            const style = document.createElement('style');
            style.textContent = 'html { font-size: 200% !important; }';
            document.head.append(style);
          }));
        }
        for (const lang of ['en', ...languages.map(([l]) => l)]) {
          const row = [];
          for (const [name, address] of [['form', `/?lang=${lang}`], ['results', `/SEARCH?srchtext=opera&lang=${lang}`],
            ['record', `${detail}&lang=${lang}`]]) {
            await p.goto(`${base}${address}`);
            await p.waitForLoadState('load');
            const textPx = await p.evaluate(() => parseFloat(getComputedStyle(document.querySelector('div[role="main"]') ?? document.body).fontSize));
            assert.equal(textPx, 32, `${how} doubles the text (${lang} ${name})`);
            const pageWidth = await p.evaluate(() => document.documentElement.scrollWidth);
            const over = await p.evaluate(sideways);
            row.push(`${name} ${pageWidth}`);
            if (over > 0) failures.push(`${width} px ${how} ${lang} ${name}: ${over} px sideways`);
          }
          figures.push(`${width} px ${how.padEnd(9)} ${lang}: page width ${row.join(', ')}`);
        }
      } finally {
        await context.close();
      }
    }
  }
  for (const line of figures) console.log(`       ${line}`);
  assert.deepEqual(failures, []);
});

check(`html-validate ${htmlValidateVersion}: every page as served, zero errors`, async ({ base }) => {
  // The configuration must still find what it is there to find: the old
  // search form (attributes run together, a quoted attribute name), a table
  // left open and a link without text.
  const broken = await validateHtml('<!doctype html><html lang="en"><head><title>t</title></head><body>' +
    '<form action="x"><input type="search" name="q" autocomplete="off"placeholder="p">' +
    '<input type="submit" value="Go" "default"="default"></form><div><table><tr><td><a href="x"></a>' +
    '</div></body></html>', 'broken');
  for (const rule of ['attr-spacing', 'parser-error'])
    assert.ok(broken.messages.some((m) => m.startsWith(`${rule} `)), `${rule} is checked: ${broken.messages}`);
  const open = await validateHtml('<!doctype html><html lang="en"><head><title>t</title></head><body>' +
    '<div><table><tr><td><a href="x"></a></div></body></html>', 'open');
  for (const rule of ['close-order', 'wcag/h30'])
    assert.ok(open.messages.some((m) => m.startsWith(`${rule} `)), `${rule} is checked: ${open.messages}`);

  console.log(`       html-validate rules off: ${Object.entries(rulesOff).map(([r, why]) => `${r} (${why})`).join('; ')}`);
  const failures = [];
  for (const [name, address] of await readerPages(base)) {
    const reply = await fetch(`${base}${address}`);
    assert.equal(reply.status, 200, address);
    const report = await validateHtml(await reply.text(), name);
    console.log(`       html-validate ${name.padEnd(14)} errors ${report.errors}, warnings ${report.warnings}` +
      `${report.messages.length ? `: ${report.messages.join('; ')}` : ''}`);
    if (report.errors || report.warnings) failures.push(`${name}: ${report.messages.join('; ')}`);
  }
  assert.deepEqual(failures, []);
});

// A second view of a page fetches no unchanged style sheet, script or
// image again: each comes from the browser's cache or is revalidated (304).
check('a second view fetches no unchanged file again', async ({ page, base }) => {
  // A context of its own: request interception (the guard) turns the
  // browser's cache off. The resolver flags still keep it on loopback.
  const context = await page.context().browser().newContext();
  try {
    const view = await context.newPage();
    const asked = [];
    view.on('request', (r) => asked.push(r.url()));
    await view.goto(`${base}/`);
    await view.waitForLoadState('load');
    const firstView = new Set(asked);
    const cdp = await context.newCDPSession(view);
    await cdp.send('Network.enable');
    const cached = new Set();
    const responses = [];
    cdp.on('Network.requestServedFromCache', ({ requestId }) => cached.add(requestId));
    cdp.on('Network.responseReceived', ({ requestId, response, type }) => {
      if (type !== 'Document') responses.push({ requestId, response });
    });
    await view.goto(`${base}/SEARCH?srchtext=opera`);
    await view.waitForLoadState('load');
    await cdp.detach();
    const fromServer = responses.filter(
      ({ requestId, response }) => !cached.has(requestId) && !response.fromDiskCache);
    // Files the first view loaded that came from the server again, in full.
    const fetched = fromServer.filter(({ response }) => response.status !== 304)
      .filter(({ response }) => firstView.has(response.url))
      .map(({ response }) => `${response.status} ${response.url}`);
    const revalidated = fromServer.filter(({ response }) => response.status === 304);
    // Covers change with the catalogue: they may come again; so does
    // anything that is not a file (the browser's favicon.ico question).
    assert.deepEqual(fetched.filter((u) => !/\/cover\/|favicon\.ico/.test(u)), [],
      'unchanged files fetched again');
    assert.ok(asked.every(isLoopback), 'a request left loopback');
    console.log(`       second view: ${responses.length - fromServer.length} files from the cache, ` +
      `${revalidated.length} revalidated (304), ${fetched.length} fetched`);
  } finally {
    await context.close();
  }
});

// When the main server fails, the reader is told so with the form kept.
// The reading aids: "did you mean" under a misspelt search, narrowing a
// long list (each value's page lists its count), the browser's search box;
// axe 0 on both pages in English and French at desktop and phone width,
// nothing sideways at 320 px. Screenshots in French at phone width.
check('did you mean, narrowing and the search box: working, accessible, in French too',
  async ({ page, base, phonePage, narrowPage }) => {
    const failures = [];
    // The copy knows "opera" from the searches before; "opear" finds nothing.
    await page.goto(`${base}/SEARCH?srchtext=opear&srchfield=title&sortorder=author`);
    const suggestion = await page.$eval('p.suggest a', (a) => ({ text: a.textContent, href: a.getAttribute('href') }));
    assert.equal(suggestion.text, 'opera');
    assert.equal(suggestion.href, '/SEARCH?srchtext=opera&srchfield=title&srchmethod=1&sortorder=author');
    await Promise.all([page.waitForURL(/srchtext=opera/), page.click('p.suggest a')]);
    assert.ok((await page.$$('article')).length > 0, 'the suggested search found nothing');

    await page.goto(`${base}/SEARCH?srchtext=opera`);
    const articles = (await page.$$('article')).length;
    assert.ok(articles > 10, `a long list (${articles})`);
    const values = await page.$$eval('nav.facets li li a', (as) => as.map((a) => ({ href: a.getAttribute('href'), text: a.textContent })));
    assert.ok(values.length > 0, 'no narrowing offered');
    for (const value of values) {
      const count = Number(/\((\d+)\)$/.exec(value.text)[1]);
      await page.goto(`${base}${value.href}`);
      assert.equal((await page.$$('article')).length, count, value.text);
    }
    const firstType = values.find((v) => /[?&]type=/.test(v.href));
    assert.ok(firstType, 'no material type offered');

    // The browser's search box finds the description from any page's head.
    const description = await page.$eval('link[rel="search"]', (l) => l.href);
    const xml = await (await fetch(description)).text();
    assert.match(xml, /<Url type="application\/x-suggestions\+json" method="get" template="[^"]*\/suggest\?q=\{searchTerms\}"\/>/);
    const completions = await (await fetch(`${base}/suggest?q=oper`)).json();
    assert.equal(completions[0], 'oper');
    assert.ok(completions[1].includes('opera'), JSON.stringify(completions));

    for (const lang of ['en', 'fr']) {
      const pages = [
        ['suggest', `/SEARCH?srchtext=opear&lang=${lang}`],
        ['narrowing', `/SEARCH?srchtext=opera&lang=${lang}`],
        ['narrowed', `${firstType.href}&lang=${lang}`],
      ];
      for (const [name, address] of pages) {
        for (const [width, p] of [['desktop', page], ['phone', phonePage], ['320px', narrowPage]]) {
          await p.goto(`${base}${address}`);
          await p.waitForLoadState('load');
          if (width === '320px') {
            const overflow = await p.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
            if (overflow > 0) failures.push(`${lang} ${name}: ${overflow}px wider than 320 px`);
            continue;
          }
          const result = await axeCheck(p);
          const byRule = result.violations.map((v) => `${v.id} (${v.nodes.slice(0, 3).join(', ')})`);
          console.log(`       axe ${lang} ${name.padEnd(9)} ${width.padEnd(8)} violations ${result.violations.length}` +
            `${byRule.length ? `: ${byRule.join('; ')}` : ''}; rules passed ${result.passes}`);
          if (byRule.length) failures.push(`${lang} ${name} ${width}: ${byRule.join('; ')}`);
          if (lang === 'fr' && width === 'phone')
            await p.screenshot({ path: path.join(outDir, `aids-${name}-fr-phone.png`), fullPage: true });
        }
      }
    }
    assert.deepEqual(failures, []);
  });

check('a search while the main server fails shows the notice', async ({ page, base, simBase }) => {
  await fetch(`${simBase}/_sim/fault?mode=status500&command=search`);
  try {
    // Words no page asked for yet: a reply to the same search is reused for seconds.
    const response = await page.goto(`${base}/SEARCH?srchtext=opera%20aria`);
    assert.equal(response.status(), 503);
    assert.ok(Number(response.headers()['retry-after']) > 0);
    assert.match(await page.textContent('div[role="main"]'),
      /The library catalogue is not answering at the moment\. Please try again in a minute\./);
    assert.equal(await page.inputValue('input[name="srchtext"]'), 'opera aria');
    await page.screenshot({ path: path.join(outDir, 'notice-desktop.png'), fullPage: true });
  } finally {
    await fetch(`${simBase}/_sim/clear`);
  }
});

check('a search text with markup is shown, never run', async ({ page, base }) => {
  const typed = `<script>window.__ran=1</script>"'&<img/src=x/onerror=window.__ran=2>`;
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    d.dismiss();
  });
  await search(page, base, typed);
  assert.equal(await page.inputValue('input[name="srchtext"]'), typed);
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  assert.deepEqual(dialogs, []);
  assert.equal(await page.$('div[role="main"] script'), null);
  assert.match(await page.textContent('div[role="main"]'), /search for "<script>window.__ran=1<\/script>"'&/);
});

// When the main server does not answer at all, the titles the pages have
// seen come from the service's copy, with a notice of the copy's time; the
// page is as usable as the live one. Last of the page checks: the pause
// after a failed request holds the next pages to the copy for seconds.
check('a search while the main server does not answer comes from the copy, accessible', async ({ page, base, simBase, phonePage, shots }) => {
  await fetch(`${simBase}/_sim/fault?mode=reset&command=search`);
  try {
    const response = await page.goto(`${base}/SEARCH?srchtext=opera&srchmethod=2&sortorder=author`);
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['cache-control'], 'no-store');
    assert.match(await page.textContent('div[role="main"]'),
      /These titles come from a copy made on \d{1,2} \w{3} \d{4} at \d\d:\d\d; whether a copy is on the shelf may have changed since\./);
    assert.ok((await page.$$('article')).length > 0, 'no title from the copy');
    await shots(page, 'search-from-copy');
    // In French the notice is the copy's notice alone, not run into the
    // not-answering notice that follows it in the catalogue.
    await page.goto(`${base}/SEARCH?srchtext=opera&srchmethod=2&sortorder=author&lang=fr`);
    const french = await page.textContent('div[role="main"] > section p');
    assert.match(french, /^Le catalogue de la bibliothèque ne répond pas pour le moment\. Ces titres proviennent d'une copie faite le \d{1,2} \S+ \d{4} à \d\d:\d\d ; la disponibilité des exemplaires en rayon a pu changer depuis\.$/);
    assert.ok((await page.$$('article')).length > 0, 'no title from the copy in French');
    await shots(page, 'search-from-copy-fr');
    for (const [width, p] of [['desktop', page], ['phone', phonePage]]) {
      if (p !== page) await p.goto(page.url());
      const result = await axeCheck(p);
      console.log(`       axe search-from-copy ${width.padEnd(8)} violations ${result.violations.length}`);
      assert.deepEqual(result.violations.map((v) => v.id), [], `axe on the copy's page (${width})`);
    }
  } finally {
    await fetch(`${simBase}/_sim/clear`);
  }
});

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-e2e-'));
  let sim;
  let service;
  let browser;
  let failed = 0;
  const blocked = [];
  const unserved = [];
  const complaints = [];
  try {
    sim = await startSimulator(binDir, [...demoCatalogue, fixtureCatalogue]);
    service = await startService(binDir, dataDir, sim.port);
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      // launch() gives the browser a fresh, temporary user-data folder of its own.
      args: chromiumFlags,
    });
    const desktop = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const phone = await browser.newContext({
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    // The narrowest phones: nothing may have to be scrolled sideways.
    const narrow = await browser.newContext({ viewport: { width: 320, height: 640 }, isMobile: true, hasTouch: true });
    await guard(desktop, blocked, unserved, complaints);
    await guard(phone, blocked, unserved, complaints);
    await guard(narrow, blocked, unserved, complaints);
    const page = await desktop.newPage();
    const phonePage = await phone.newPage();
    const narrowPage = await narrow.newPage();
    // A context of a check's own, guarded as the others are.
    const newContext = async (options) => {
      const context = await browser.newContext(options);
      await guard(context, blocked, unserved, complaints);
      return context;
    };
    // A screenshot of the page at desktop width, then of the same address on a phone.
    const shots = async (p, name) => {
      await p.screenshot({ path: path.join(outDir, `${name}-desktop.png`), fullPage: true });
      await phonePage.goto(p.url());
      await phonePage.waitForLoadState('load');
      await phonePage.screenshot({ path: path.join(outDir, `${name}-phone.png`), fullPage: true });
      // On the phone nothing may widen the page, and a result's labels
      // ("Call No.", "Author(s)") stay on one line.
      const layout = await phonePage.evaluate(() => {
        const lineCount = (el) => {
          const range = document.createRange();
          range.selectNodeContents(el);
          return new Set([...range.getClientRects()].map((box) => Math.round(box.top))).size;
        };
        return {
          // A phone zooms out to show a page that is too wide, which widens
          // innerWidth with it: the layout's own width is the measure.
          overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
          broken: [...document.querySelectorAll('article td td:first-child')]
            .filter((el) => lineCount(el) > 1).map((el) => el.textContent),
        };
      });
      assert.ok(layout.overflow <= 0, `the ${name} page is ${layout.overflow}px wider than the phone`);
      assert.deepEqual(layout.broken, [], `labels broken across lines on the phone (${name})`);
    };
    for (const { name, fn } of checks) {
      try {
        await fn({
          page, base: service.base, shots, phonePage, narrowPage, newContext, simBase: `http://127.0.0.1:${sim.port}`,
        });
        console.log(`ok     ${name}`);
      } catch (error) {
        failed++;
        console.log(`FAILED ${name}\n       ${String(error.stack ?? error).split('\n').join('\n       ')}`);
      }
    }
    // No page asked another host for anything, nor for a file the service does not serve.
    assert.deepEqual(blocked, [], 'requests that would have left loopback');
    console.log('ok     no request left loopback (none had to be stopped)');
    assert.deepEqual(unserved, [], 'requests for files the service does not serve');
    console.log('ok     every style sheet, script and image asked for was served');
    assert.deepEqual(complaints, [], 'what the browser complained of');
    console.log('ok     the browser reported no error or warning on any page');
  } catch (error) {
    failed++;
    console.log(`FAILED ${String(error.stack ?? error)}`);
  } finally {
    if (browser) await browser.close();
    await stop(service?.child);
    await stop(sim?.child);
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
  console.log(failed ? `${failed} check(s) failed` : `all ${checks.length} checks passed; screenshots in ${outDir}`);
  process.exit(failed ? 1 : 0);
}

main();
