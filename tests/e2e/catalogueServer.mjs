// The catalogue the browser tests and the Lighthouse run look at: qxsim with
// the demo's Library of Congress records and QX8_WWW beside it, both on
// loopback ports chosen at run time, the service's data in a folder given by
// the caller; and the flags that keep Debian's Chromium on loopback.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';

const examples = '/usr/share/doc/idzebra-2.0/examples/marcxml';
const here = path.dirname(new URL(import.meta.url).pathname);
// The demo's records (as scripts/demo loads them).
export const demoCatalogue = [
  `${examples}/collection-opera-43.xml.gz`,
  `${examples}/collection-2.xml.gz`,
  `${examples}/collection-sandburg-1.xml`,
];
// The page tests' small catalogue (records with a series, markup in values).
export const fixtureCatalogue = path.join(here, '..', 'fixtures', 'pages-catalogue.xml');

// Headless Chromium that resolves no name but loopback and reaches for
// nothing on its own (updates, sync, field trials).
export const chromiumFlags = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
];

export function isLoopback(url) {
  if (url.startsWith('data:') || url.startsWith('about:')) return true;
  try {
    const host = new URL(url).hostname;
    return host === 'localhost' || /^127\.\d+\.\d+\.\d+$/.test(host);
  } catch {
    return false;
  }
}

// The first port of the system's range for client connections and port 0.
function ephemeralStart() {
  try {
    return Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').split(/\s+/)[0]) || 32768;
  } catch {
    return 32768;
  }
}

function bindable(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

// A port that was free a moment ago, for the service, which takes its port
// from its settings. It lies below the system's range of ephemeral ports, so
// no client connection or port-0 server of a test running beside this one can
// take it before the service binds it; the port is drawn at random.
export async function freePort() {
  const first = 10000;
  const end = Math.max(first + 1, ephemeralStart());
  for (let attempt = 0; attempt < 200; ++attempt) {
    const port = first + Math.floor(Math.random() * (end - first));
    if (await bindable(port)) return port;
  }
  throw new Error('no free port below the ephemeral range');
}

// Starts qxsim on port 0 with the MARCXML files and reads the port from its
// first line.
export function startSimulator(binDir, files) {
  const args = ['--bind', '127.0.0.1', '--port', '0', '--owner', 'Demo School Library'];
  for (const file of files) args.push('--marcxml', file);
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

// Writes the settings file the service reads and starts it in the
// foreground: { child, base } once it answers.
export async function startService(binDir, dataDir, simPort) {
  const port = await freePort();
  const settings = path.join(dataDir, 'Quirolex', 'v8');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'Quirolex.ini'),
    `[QX8server]\r\nHost=127.0.0.1\r\nPort=${simPort}\r\n[QX8_WWWservice]\r\nPort=${port}\r\n`);
  const env = { ...process.env, QX_DATA_DIR: dataDir };
  delete env.QX_EXTERNAL_IP_URL;
  const child = spawn(path.join(binDir, 'QX8_WWW'), [], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  const until = Date.now() + 30000;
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

// The address of the first record that a search (a query string) lists.
export async function firstRecord(base, query) {
  const html = await (await fetch(`${base}/SEARCH?${query}`)).text();
  const id = /href="DETAIL\?id=(\d+)"/.exec(html)?.[1];
  if (!id) throw new Error(`no record listed for ${query}`);
  return `/DETAIL?id=${id}`;
}

export function stop(child) {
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
