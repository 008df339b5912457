// Placeholder start page: proves the host end to end until the real interface replaces it. It
// permits the keyboards the host offers, opens the first and shows what it reports.
import { bridge } from './bridge.js';

const status = document.getElementById('status');
const info = document.getElementById('info');

function show(rows) {
  info.replaceChildren();
  for (const [name, value] of rows) {
    const dt = document.createElement('dt');
    dt.textContent = name;
    const dd = document.createElement('dd');
    dd.textContent = typeof value === 'object' ? JSON.stringify(value) : String(value);
    info.append(dt, dd);
  }
}

// A WAV file of two silent samples (8 kHz, 16 bits, mono).
function tinyWav() {
  const bytes = new Uint8Array(48);
  const view = new DataView(bytes.buffer);
  const text = (at, s) => { for (let i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
  text(0, 'RIFF'); view.setUint32(4, 40, true); text(8, 'WAVE');
  text(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, 8000, true); view.setUint32(28, 16000, true); view.setUint16(32, 2, true); view.setUint16(34, 16, true);
  text(36, 'data'); view.setUint32(40, 4, true);
  return bytes;
}

// Bytes cross the bridge to the core and come back converted: a small sound file.
async function binaryCheck() {
  const wav = atob(await bridge.call('convertToKeyboardWav', [{ data: tinyWav(), sampleRate: 8000, sampleDepth: 16, channels: 1 }]));
  document.body.dataset.binary = `${wav.slice(0, 4)}/${wav.slice(8, 12)}`;
  return `a ${wav.length}-byte WAV file`;
}

// With the window check's scripted dialog: a sound file chosen in the window is read as it is over
// the window's scheme, then handed to the core by the host's id rather than as bytes.
async function chosenFileCheck() {
  const chosen = await bridge.call('file.open', [{ title: 'Sound', byReference: true }]);
  const response = await fetch(`/__file/${encodeURIComponent(chosen.file)}`, { cache: 'no-store' });
  const read = new Uint8Array(await response.arrayBuffer());
  if (read.length !== chosen.size) throw new Error(`read ${read.length} of ${chosen.size} bytes`);
  const wav = atob(await bridge.call('convertToKeyboardWav', [{ data: { $file: chosen.file }, sampleRate: 8000, sampleDepth: 16, channels: 1 }]));
  document.body.dataset.binary += `+chosen:${read.length}:${wav.slice(0, 4)}/${wav.slice(8, 12)}`;
}

bridge.on('chooseDevice', ({ requestId, devices }) => {
  bridge.call('chooser.reply', [requestId, devices.map(d => d.index)]);
});

async function start() {
  const app = await bridge.call('app.info');
  const binary = await binaryCheck();
  if (app.scriptedFileDialogs) await chosenFileCheck();
  const devices = await bridge.call('getDevices');
  if (devices.length === 0) {
    status.textContent = 'No keyboard connected.';
    show([['Quorvex', app.version], ['Mode', app.mode], ['Bytes through the bridge', binary]]);
    document.body.dataset.state = 'ready';
    return;
  }
  await bridge.call('init', [devices[0].id]);
  const device = await bridge.call('getDevicesInfo');
  const protocol = await bridge.call('getProtocolVersion');
  status.textContent = `Connected: ${devices[0].productName}`;
  show([
    ['Quorvex', app.version],
    ['Mode', app.mode],
    ['Keyboard', devices[0].productName],
    ['Firmware', device.appVersion],
    ['Board', device.boardId],
    ['Protocol', `${protocol.mainVersion}.${protocol.subVersion}`],
    ['Bytes through the bridge', binary],
  ]);
  document.body.dataset.state = 'ready';
}

start().catch(e => {
  status.textContent = `Error: ${e?.message ?? e}`;
  status.className = 'error';
  document.body.dataset.state = 'failed';
});
