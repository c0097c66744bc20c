// Lighthouse (pinned in this folder's lockfile) over the demo's front, search
// and detail pages in Debian's Chromium, desktop preset: prints the
// accessibility, best-practices and SEO scores of each page and every audit
// of those categories that did not pass, and saves each report (JSON and
// HTML) in OUT_DIR. The demo runs here: qxsim with the demo catalogue and
// QX8_WWW on free loopback ports, with a private data folder. Chromium gets
// the browser tests' flags (no name resolves but loopback), and every
// request it made is read back from Lighthouse's DevTools log: one that left
// loopback fails the run, as does a score below 100.
//
//   node run.mjs BIN_DIR OUT_DIR
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';
import {
  chromiumFlags, demoCatalogue, firstRecord, isLoopback, startService, startSimulator, stop,
} from '../catalogueServer.mjs';

const binDir = path.resolve(process.argv[2] ?? 'build/bin');
const outDir = path.resolve(process.argv[3] ?? 'build/lighthouse');
const categories = ['accessibility', 'best-practices', 'seo'];
const version = JSON.parse(fs.readFileSync(
  new URL('./node_modules/lighthouse/package.json', import.meta.url))).version;

function requestsOf(devtoolsLog) {
  return (devtoolsLog ?? [])
    .filter((entry) => entry.method === 'Network.requestWillBeSent')
    .map((entry) => entry.params.request.url);
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qx-lighthouse-'));
  let sim;
  let service;
  let chrome;
  let failed = 0;
  try {
    sim = await startSimulator(binDir, demoCatalogue);
    service = await startService(binDir, dataDir, sim.port);
    const pages = [
      ['front', '/'],
      ['search', '/SEARCH?srchtext=opera&srchfield=searchable&srchmethod=1&sortorder=title'],
      // A record with a web address: its page shows the QR code.
      ['detail', await firstRecord(service.base, 'srchtext=feminism')],
    ];
    chrome = await chromeLauncher.launch({
      chromePath: process.env.CHROME_PATH || '/usr/bin/chromium',
      chromeFlags: ['--headless=new', ...chromiumFlags],
    });
    let first = true;
    for (const [name, address] of pages) {
      const url = `${service.base}${address}`;
      const result = await lighthouse(url, {
        port: chrome.port, output: ['json', 'html'], logLevel: 'error', onlyCategories: categories,
      }, desktopConfig);
      fs.writeFileSync(path.join(outDir, `${name}.report.json`), result.report[0]);
      fs.writeFileSync(path.join(outDir, `${name}.report.html`), result.report[1]);
      const { lhr } = result;
      if (first) {
        const browser = /(Chrome|Chromium)\/[\d.]+/.exec(lhr.environment.hostUserAgent)?.[0];
        console.log(`lighthouse ${version}, ${browser} (${chrome.process.spawnfile}), desktop preset`);
        first = false;
      }
      const scores = categories.map((c) => `${c} ${Math.round(lhr.categories[c].score * 100)}`);
      console.log(`${name.padEnd(7)} ${scores.join('  ')}   (${address})`);
      for (const warning of lhr.runWarnings) console.log(`        warning: ${warning}`);
      for (const c of categories) {
        if (lhr.categories[c].score < 1) failed++;
        for (const ref of lhr.categories[c].auditRefs) {
          const audit = lhr.audits[ref.id];
          if (ref.weight > 0 && audit.score !== null && audit.score < 1)
            console.log(`        ${c}: ${ref.id} (${audit.score}): ${audit.title}`);
        }
      }
      const requests = requestsOf(result.artifacts.DevtoolsLog);
      const away = requests.filter((u) => !isLoopback(u));
      console.log(`        ${requests.length} requests, ${away.length} not to loopback${away.length ? `: ${away.join(', ')}` : ''}`);
      if (!requests.length || away.length) failed++;
    }
    // What goes over the wire on the search page: compressed text, and the
    // caching of the web root's files. They are kept a day and must then be
    // revalidated (a change staff make reaches every reader by the next day;
    // an unchanged file costs a 304); Lighthouse leaves out of its cache
    // audit the files whose policy says so, and fails on any other file
    // kept less than about 97 days.
    const transfer = ['uses-text-compression', 'uses-long-cache-ttl'];
    const required = new Set(transfer);
    const { lhr } = await lighthouse(`${service.base}${pages[1][1]}`, {
      port: chrome.port, logLevel: 'error', onlyAudits: transfer,
    }, desktopConfig);
    for (const id of transfer) {
      const audit = lhr.audits[id];
      const passed = audit.score === 1 || audit.scoreDisplayMode === 'notApplicable';
      console.log(`search  ${id}: ${passed ? 'passed' : `failed (${audit.score})`} ${audit.displayValue ?? ''}`);
      if (!passed && required.has(id)) failed++;
      for (const item of passed ? [] : audit.details?.items ?? [])
        console.log(`        ${item.url} ${JSON.stringify({ ...item, url: undefined })}`);
    }
  } catch (error) {
    failed++;
    console.log(`FAILED ${String(error.stack ?? error)}`);
  } finally {
    if (chrome) await chrome.kill();
    await stop(service?.child);
    await stop(sim?.child);
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
  console.log(failed ? `${failed} shortfall(s); reports in ${outDir}` : `all pages 100; reports in ${outDir}`);
  process.exit(failed ? 1 : 0);
}

main();
