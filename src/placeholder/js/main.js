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

bridge.on('chooseDevice', ({ requestId, devices }) => {
  bridge.call('chooser.reply', [requestId, devices.map(d => d.index)]);
});

async function start() {
  const app = await bridge.call('app.info');
  const devices = await bridge.call('getDevices');
  if (devices.length === 0) {
    status.textContent = 'No keyboard connected.';
    show([['Quorvex', app.version], ['Mode', app.mode]]);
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
  ]);
  document.body.dataset.state = 'ready';
}

start().catch(e => {
  status.textContent = `Error: ${e?.message ?? e}`;
  status.className = 'error';
  document.body.dataset.state = 'failed';
});
