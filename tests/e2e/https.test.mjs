// The catalogue over HTTPS in Debian's Chromium: a test authority and a
// server certificate for 127.0.0.1 made here with openssl, QX8_WWW with
// TLSCertFile and TLSKeyFile, the browser told to accept that one key
// (--ignore-certificate-errors-spki-list) and nothing else. The search
// page and a result list load over HTTPS with HSTS, no request goes over
// plain HTTP (mixed content) or leaves loopback, and axe finds no
// violation.
//
//   node https.test.mjs BIN_DIR OUT_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumFlags, demoCatalogue, freePort, isLoopback, startSimulator, stop } from './catalogueServer.mjs';
import { axeCheck } from './pageChecks.mjs';
import { spawn } from 'node:child_process';

const binDir = path.resolve(process.argv[2] ?? 'build/bin');
const outDir = path.resolve(process.argv[3] ?? 'build/e2e');

function openssl(...args) {
  return execFileSync('openssl', args, { stdio: ['ignore', 'pipe', 'ignore'] });
}

// The authority, the server pair (full chain, key 0600) and the base64
// SHA-256 of the server's public key, as Chromium's SPKI list wants it.
function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-days', '30', '-subj', '/CN=Quirolex test authority',
    '-keyout', path.join(dir, 'ca.key'), '-out', path.join(dir, 'ca.pem'));
  openssl('req', '-x509', ...ec, '-days', '30', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1', '-CA', path.join(dir, 'ca.pem'),
    '-CAkey', path.join(dir, 'ca.key'), '-keyout', path.join(dir, 'privkey.pem'), '-out', path.join(dir, 'leaf.pem'));
  const ca = fs.readFileSync(path.join(dir, 'ca.pem'));
  fs.writeFileSync(path.join(dir, 'fullchain.pem'), Buffer.concat([fs.readFileSync(path.join(dir, 'leaf.pem')), ca]));
  fs.chmodSync(path.join(dir, 'privkey.pem'), 0o600);
  const publicKey = openssl('pkey', '-in', path.join(dir, 'privkey.pem'), '-pubout', '-outform', 'DER');
  const spki = execFileSync('openssl', ['dgst', '-sha256', '-binary'], { input: publicKey }).toString('base64');
  return { ca, spki, cert: path.join(dir, 'fullchain.pem'), key: path.join(dir, 'privkey.pem') };
}

function get(url, ca) {
  return new Promise((resolve, reject) => {
    https.get(url, { ca }, (reply) => {
      reply.resume();
      reply.on('end', () => resolve(reply));
    }).on('error', reject);
  });
}

async function startHttpsService(dataDir, simPort, tls) {
  const port = await freePort();
  const settings = path.join(dataDir, 'Quirolex', 'v8');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'Quirolex.ini'),
    `[QX8server]\r\nHost=127.0.0.1\r\nPort=${simPort}\r\n[QX8_WWWservice]\r\nPort=${port}\r\n` +
    `TLSCertFile=${tls.cert}\r\nTLSKeyFile=${tls.key}\r\n`);
  const env = { ...process.env, QX_DATA_DIR: dataDir };
  delete env.QX_EXTERNAL_IP_URL;
  const child = spawn(path.join(binDir, 'QX8_WWW'), [], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  const base = `https://127.0.0.1:${port}`;
  const until = Date.now() + 30000;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`QX8_WWW exited with ${child.exitCode}`);
    try {
      if ((await get(`${base}/health`, tls.ca)).statusCode === 200) return { child, base };
    } catch { /* not listening yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('QX8_WWW did not answer over HTTPS within 30 s');
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-e2e-https-'));
  const tlsDir = path.join(dataDir, 'tls');
  fs.mkdirSync(tlsDir);
  let sim;
  let service;
  let browser;
  let failed = 0;
  const step = async (name, fn) => {
    try {
      await fn();
      console.log(`ok     ${name}`);
    } catch (error) {
      failed++;
      console.log(`FAILED ${name}\n       ${String(error.stack ?? error).split('\n').join('\n       ')}`);
    }
  };
  try {
    const tls = makeCertificates(tlsDir);
    sim = await startSimulator(binDir, demoCatalogue);
    service = await startHttpsService(dataDir, sim.port, tls);
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [...chromiumFlags, `--ignore-certificate-errors-spki-list=${tls.spki}`],
    });
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const requests = [];
    const blocked = [];
    await context.route('**/*', (route) => {
      const url = route.request().url();
      requests.push(url);
      if (isLoopback(url)) return route.continue();
      blocked.push(url);
      return route.abort('blockedbyclient');
    });
    const page = await context.newPage();
    const insecure = [];
    page.on('console', (m) => { if (/mixed content|insecure/i.test(m.text())) insecure.push(m.text()); });

    for (const [name, address] of [['front page', '/'], ['search results', '/SEARCH?srchtext=opera&srchfield=title']]) {
      await step(`the ${name} over HTTPS`, async () => {
        const response = await page.goto(`${service.base}${address}`);
        assert.equal(response.status(), 200);
        assert.equal(response.headers()['strict-transport-security'], 'max-age=31536000');
        const security = await response.securityDetails();
        assert.match(security.protocol, /^TLS 1\.[23]$/);
        await page.waitForLoadState('load');
        assert.ok(await page.$('input[name="srchtext"]'));
        if (address.includes('SEARCH')) assert.ok(await page.$('a[href^="DETAIL?id="]'), 'titles are listed');
        await page.screenshot({ path: path.join(outDir, `https-${name.replace(/ /g, '-')}.png`), fullPage: true });
        console.log(`       ${security.protocol}, certificate for ${security.subjectName}`);
      });
      await step(`axe: no violation on the ${name}`, async () => {
        const result = await axeCheck(page);
        assert.deepEqual(result.violations, [], JSON.stringify(result.violations));
      });
    }
    await step('every request went over HTTPS to loopback (no mixed content)', async () => {
      const plain = requests.filter((url) => !url.startsWith('https://') && !url.startsWith('data:'));
      assert.deepEqual(plain, []);
      assert.deepEqual(blocked, []);
      assert.deepEqual(insecure, []);
      assert.ok(requests.some((url) => /\.css/.test(url)), 'the style sheet was asked for');
    });
  } catch (error) {
    failed++;
    console.log(`FAILED ${String(error.stack ?? error)}`);
  } finally {
    if (browser) await browser.close();
    await stop(service?.child);
    await stop(sim?.child);
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
  console.log(failed ? `${failed} check(s) failed` : 'all HTTPS browser checks passed');
  process.exit(failed ? 1 : 0);
}

main();
