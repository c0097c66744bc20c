// Browser tests of the catalogue pages: Debian's Chromium (headless, driven
// by playwright-core) against the real QX8_WWW service and the qxsim main
// server simulator, both started here on free loopback ports with a private
// data folder. No request may leave loopback: the resolver maps every other
// name to nothing and every non-loopback request is aborted (the page
// skeleton names a public script address).
//
//   node catalogue.test.mjs BIN_DIR OUT_DIR
//
// BIN_DIR holds QX8_WWW and qxsim; screenshots go to OUT_DIR. Exit status 0
// when every check passed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const binDir = path.resolve(process.argv[2] ?? 'build/bin');
const outDir = path.resolve(process.argv[3] ?? 'build/e2e');
const here = path.dirname(new URL(import.meta.url).pathname);
const examples = '/usr/share/doc/idzebra-2.0/examples/marcxml';
const catalogue = [
  `${examples}/collection-opera-43.xml.gz`,
  `${examples}/collection-2.xml.gz`,
  `${examples}/collection-sandburg-1.xml`,
  path.join(here, '..', 'fixtures', 'pages-catalogue.xml'),
];
const chromiumFlags = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
];
const deadline = (ms) => Date.now() + ms;

function isLoopback(url) {
  if (url.startsWith('data:') || url.startsWith('about:')) return true;
  try {
    const host = new URL(url).hostname;
    return host === 'localhost' || /^127\.\d+\.\d+\.\d+$/.test(host);
  } catch {
    return false;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts qxsim on port 0 and reads the port from its first line.
function startSimulator() {
  const args = ['--bind', '127.0.0.1', '--port', '0', '--owner', 'Demo School Library'];
  for (const file of catalogue) args.push('--marcxml', file);
  const child = spawn(path.join(binDir, 'qxsim'), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('qxsim did not start')), 30000);
    child.on('exit', (code) => reject(new Error(`qxsim exited with ${code}`)));
    lines.once('line', (line) => {
      clearTimeout(timer);
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(line);
      if (!match) reject(new Error(`qxsim said: ${line}`));
      else resolve({ child, port: Number(match[1]) });
    });
  });
}

// Writes the settings file the service reads and starts it in the foreground.
async function startService(dataDir, simPort) {
  const port = await freePort();
  const settings = path.join(dataDir, 'Quirolex', 'v8');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'Quirolex.ini'),
    `[QX8server]\r\nHost=127.0.0.1\r\nPort=${simPort}\r\n[QX8_WWWservice]\r\nPort=${port}\r\n`);
  const env = { ...process.env, QX_DATA_DIR: dataDir };
  delete env.QX_EXTERNAL_IP_URL;
  const child = spawn(path.join(binDir, 'QX8_WWW'), [], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  const until = deadline(30000);
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`QX8_WWW exited with ${child.exitCode}`);
    try {
      const reply = await fetch(`${base}/`);
      if (reply.ok) return { child, base };
    } catch { /* not listening yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('QX8_WWW did not answer within 30 s');
}

function stop(child) {
  if (!child || child.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

// Every request of a context: loopback ones go on, others are aborted and
// remembered (the skeleton's public script address is one).
async function guard(context, blocked) {
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (isLoopback(url)) return route.continue();
    blocked.push(url);
    return route.abort('blockedbyclient');
  });
}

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
  // The style sheet and the logo came from the web root.
  assert.notEqual(await page.$eval('body', (b) => getComputedStyle(b).backgroundColor), 'rgba(0, 0, 0, 0)');
  assert.ok(await page.$eval('img[alt="QX Logo"]', (img) => img.naturalWidth) > 0);
});

check('a search lists grouped titles with their copies', async ({ page, base, shots }) => {
  await search(page, base, 'opera');
  const body = await page.textContent('body');
  assert.match(body, /"Start of Word" search for "opera" in "Searchable" -> \d+ results/);
  assert.match(body, /\( \d+ of \d+ available \)/);
  const headings = await page.$$eval('div[role="main"] h3', (hs) => hs.map((h) => h.textContent));
  assert.ok(headings.length >= 1, 'results are grouped');
  for (const h of headings)
    assert.ok(['Exact Title Match', 'Found at start of Title', 'Found somewhere in title',
      'Found elsewhere in record'].includes(h), h);
  assert.ok((await page.$$('article')).length >= 2);
  await shots(page, 'search');
});

check('a title opens its record, copies and QR code', async ({ page, base, shots }) => {
  await search(page, base, 'feminism');
  await Promise.all([page.waitForURL(/DETAIL\?id=\d+/i), page.click('article a[href^="DETAIL?id="]')]);
  assert.equal(await page.title(), 'Detail');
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
  // The QR code, not the cover placeholder in its place: a square image.
  const [width, height] = await qr.evaluate((img) => [img.naturalWidth, img.naturalHeight]);
  assert.ok(width > 0 && width === height, `the QR image loaded (${width} x ${height})`);
  await shots(page, 'detail');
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

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-e2e-'));
  let sim;
  let service;
  let browser;
  let failed = 0;
  const blocked = [];
  try {
    sim = await startSimulator();
    service = await startService(dataDir, sim.port);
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
    await guard(desktop, blocked);
    await guard(phone, blocked);
    const page = await desktop.newPage();
    const phonePage = await phone.newPage();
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
          overflow: document.documentElement.scrollWidth - window.innerWidth,
          broken: [...document.querySelectorAll('article td td:first-child')]
            .filter((el) => lineCount(el) > 1).map((el) => el.textContent),
        };
      });
      assert.ok(layout.overflow <= 0, `the ${name} page is ${layout.overflow}px wider than the phone`);
      assert.deepEqual(layout.broken, [], `labels broken across lines on the phone (${name})`);
    };
    for (const { name, fn } of checks) {
      try {
        await fn({ page, base: service.base, shots });
        console.log(`ok     ${name}`);
      } catch (error) {
        failed++;
        console.log(`FAILED ${name}\n       ${String(error.stack ?? error).split('\n').join('\n       ')}`);
      }
    }
    // Only the skeleton's public script address may have been asked for, and it was stopped.
    for (const url of blocked) assert.match(url, /^https?:\/\/ajax\.googleapis\.com\//, url);
    console.log(`ok     no request left loopback (${blocked.length} stopped: ${[...new Set(blocked)].join(', ')})`);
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
