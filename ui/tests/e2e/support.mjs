// End-to-end support: starts `quorvex` in browser mode with virtual keyboards and opens what it
// serves in Debian's Chromium through playwright-core. Every wait has a deadline, and every host
// and browser started here is stopped again, also when a test fails or the runner is interrupted.
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const uiDir = resolve(fileURLToPath(new URL('../..', import.meta.url)))

// The host under test: QUORVEX_BIN, else the default build tree's.
export const hostBinary = process.env.QUORVEX_BIN ?? join(uiDir, '..', 'build', 'src', 'quorvex')
export const chromiumPath = process.env.QUORVEX_CHROMIUM ?? '/usr/bin/chromium'

const ADDRESS = /^Quorvex UI: (http:\/\/127\.0\.0\.1:(\d+)\/)#token=([0-9a-f]{64})$/
const running = new Set()

// A last resort for a runner that exits or is interrupted with a host still up (the hooks
// normally stop it first).
const killRunning = () => {
  for (const child of running) child.kill('SIGKILL')
}
process.on('exit', killRunning)
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    killRunning()
    process.kill(process.pid, signal)
  })
}

function withDeadline(promise, ms, what) {
  let timer
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no result within ${ms} ms`)), ms)
  })
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer))
}

const HOME_DIRS = { XDG_CONFIG_HOME: 'config', XDG_RUNTIME_DIR: 'run', XDG_CACHE_HOME: 'cache', XDG_DATA_HOME: 'data' }

// A home for a host: its own configuration, runtime, cache and data directories. Hosts started on
// the same home share the page storage (language, heartbeat, persisted stores), like two copies of
// Quorvex run by one user. Remove it with removeHome.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'quorvex-e2e-'))
  for (const dir of Object.values(HOME_DIRS)) mkdirSync(join(home, dir), { mode: 0o700 })
  return home
}

export function removeHome(home) {
  rmSync(home, { recursive: true, force: true })
}

// Starts `quorvex --browser --port 0 --no-open --no-real --virtual MODEL...` with its own
// configuration and runtime directories and waits for the address line it prints. With `home`
// (from makeHome) it runs on that home, which stop() then leaves in place; otherwise on a new one
// that stop() removes. With `open`, the host starts "the browser" itself (without --no-open): a
// stand-in xdg-open in the home records the address it is given, which becomes `openedUrl`.
// `extraArgs` go on the host's command line as they are (e.g. ['--trace', FILE]).
export async function startHost(models = ['magnetic-wired'], { timeoutMs = 15000, home: givenHome, open = false, extraArgs = [] } = {}) {
  if (!existsSync(hostBinary)) throw new Error(`no host binary at ${hostBinary} (build it, or set QUORVEX_BIN)`)
  const home = givenHome ?? makeHome()
  const env = { ...process.env, NO_AT_BRIDGE: '1', DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' }
  for (const [name, dir] of Object.entries(HOME_DIRS)) {
    env[name] = join(home, dir)
    mkdirSync(env[name], { recursive: true, mode: 0o700 })
  }
  const opened = join(home, 'opened-address')
  if (open) {
    const bin = join(home, 'bin')
    mkdirSync(bin, { recursive: true })
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" > '${opened}.part' && mv '${opened}.part' '${opened}'\n`, { mode: 0o755 })
    env.PATH = `${bin}:${env.PATH ?? '/usr/bin:/bin'}`
  }
  const args = ['--browser', '--port', '0', ...(open ? [] : ['--no-open']), '--no-real', ...models.flatMap((m) => ['--virtual', m])]
  // QUORVEX_UI_DIR: an interface build to serve instead of the one packed into the host.
  if (process.env.QUORVEX_UI_DIR) args.push('--ui-dir', process.env.QUORVEX_UI_DIR)
  args.push(...extraArgs)
  const child = spawn(hostBinary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] })
  running.add(child)
  let stderr = ''
  child.stderr.setEncoding('utf8')
  child.stderr.on('data', (text) => { stderr += text })
  const exited = new Promise((done) => child.once('exit', (code, signal) => { running.delete(child); done({ code, signal }) }))

  const host = {
    child,
    home,
    get stderr() { return stderr },
    // Stops the host: SIGTERM, then SIGKILL when it does not end within the deadline. Resolves
    // with how it ended; removes its directories.
    async stop({ timeoutMs: stopMs = 10000 } = {}) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      let ended
      try {
        ended = await withDeadline(exited, stopMs, 'quorvex stopping')
      } catch {
        child.kill('SIGKILL')
        ended = { ...(await exited), forced: true }
      }
      if (!givenHome) removeHome(home)
      return ended
    },
  }

  try {
    const line = await withDeadline(new Promise((done, fail) => {
      let out = ''
      child.stdout.setEncoding('utf8')
      child.stdout.on('data', (text) => {
        out += text
        const end = out.indexOf('\n')
        if (end >= 0) done(out.slice(0, end))
      })
      exited.then(({ code, signal }) => fail(new Error(`quorvex ended before printing its address (${code ?? signal}): ${stderr}`)))
    }), timeoutMs, 'quorvex printing its address')
    const match = ADDRESS.exec(line)
    if (!match) throw new Error(`unexpected first line from quorvex: ${JSON.stringify(line)}`)
    if (open) {
      const deadline = Date.now() + timeoutMs
      while (!existsSync(opened)) {
        if (Date.now() > deadline) throw new Error('quorvex did not start the browser')
        await new Promise((done) => setTimeout(done, 50))
      }
      host.openedUrl = readFileSync(opened, 'utf8').trim()
    }
    return Object.assign(host, { url: `${match[1]}#token=${match[3]}`, origin: match[1].slice(0, -1), port: Number(match[2]), token: match[3] })
  } catch (e) {
    await host.stop()
    throw e
  }
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    timeout: 30000,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic',
    ],
  })
}

// A page whose script errors and failed requests are collected for the tests to check. `init`, when
// given, is run with the page before it loads the address (for page.addInitScript and the like).
export async function openPage(browser, url, { init } = {}) {
  const page = await browser.newPage()
  await init?.(page)
  page.setDefaultTimeout(10000)
  page.setDefaultNavigationTimeout(15000)
  const problems = []
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`))
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`))
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`) })
  await page.goto(url, { waitUntil: 'load' })
  return { page, problems }
}

// Opens, in the page, a WebSocket of its own to the host's bridge (same origin, so the browser sends
// the page's Origin) and keeps it as window.__e2eBridge. A "chooseDevice" request from the host is
// answered with every device it offers. Resolves with whether the socket opened (false when the
// host refused it).
export function connectBridge(page, token, { timeoutMs = 10000 } = {}) {
  return page.evaluate(({ token, timeoutMs }) => new Promise((resolve) => {
    const pending = new Map()
    const events = []
    let nextId = 1
    const socket = new WebSocket(`ws://${location.host}/__bridge?token=${encodeURIComponent(token)}`)
    const call = (method, params = []) => new Promise((done) => {
      const id = nextId++
      pending.set(id, done)
      socket.send(JSON.stringify({ id, method, params }))
    })
    window.__e2eBridge = { socket, call, events }
    const timer = setTimeout(() => { socket.close(); resolve(false) }, timeoutMs)
    socket.onmessage = (e) => {
      const message = JSON.parse(e.data)
      if (typeof message.event === 'string') {
        events.push(message.event)
        if (message.event === 'chooseDevice') {
          call('chooser.reply', [message.payload.requestId, message.payload.devices.map((d) => d.index)])
        }
        return
      }
      pending.get(message.id)?.(message)
      pending.delete(message.id)
    }
    socket.onopen = () => { clearTimeout(timer); resolve(true) }
    socket.onclose = () => {
      clearTimeout(timer)
      resolve(false)
      for (const done of pending.values()) done({ ok: false, error: { message: 'bridge closed' } })
      pending.clear()
    }
  }), { token, timeoutMs })
}

// One bridge call through the page's socket: resolves with the host's reply {id, ok, result|error}.
export function bridgeCall(page, method, params = [], { timeoutMs = 10000 } = {}) {
  return page.evaluate(({ method, params, timeoutMs }) => {
    let timer
    return Promise.race([
      window.__e2eBridge.call(method, params),
      new Promise((resolve) => { timer = setTimeout(() => resolve({ ok: false, error: { message: `no answer within ${timeoutMs} ms` } }), timeoutMs) }),
    ]).finally(() => clearTimeout(timer))
  }, { method, params, timeoutMs })
}

// The texts of one message catalogue (ui/src/locales/CODE.ts), read from the source so that the
// tests check the shipped wording: {lang, messages, common}.
// The area files a catalogue spreads in (./areas/NAME) are loaded the same way.
export async function catalogue(code) {
  const ts = (await import('typescript')).default
  const localesDir = join(uiDir, 'src', 'locales')
  const asModule = (source) => {
    const { outputText } = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } })
    return `data:text/javascript;base64,${Buffer.from(outputText).toString('base64')}`
  }
  const source = readFileSync(join(localesDir, `${code}.ts`), 'utf8').replace(
    /(from\s+)'\.\/areas\/([\w-]+)'/g,
    (_, from, name) => `${from}'${asModule(readFileSync(join(localesDir, 'areas', `${name}.ts`), 'utf8'))}'`,
  )
  return (await import(asModule(source))).default
}

// Replaces window.close in every document the page loads with a recorder: window.__e2eCloseRequests
// counts the requests and window.__e2eCloseAt holds the time of the first (performance.now()).
export function trapWindowClose(page) {
  return page.addInitScript(() => {
    window.__e2eCloseRequests = 0
    window.close = () => {
      window.__e2eCloseRequests += 1
      window.__e2eCloseAt ??= performance.now()
    }
  })
}

// Records the page's bridge traffic: calls sent ({id, method, params}) and the replies to them, by id.
export function recordBridge(page) {
  const calls = []
  const replies = new Map()
  page.on('websocket', (socket) => {
    if (!socket.url().includes('/__bridge')) return
    socket.on('framesent', ({ payload }) => {
      if (typeof payload !== 'string') return
      try {
        const message = JSON.parse(payload)
        if (typeof message.method === 'string') calls.push(message)
      } catch { /* not JSON */ }
    })
    socket.on('framereceived', ({ payload }) => {
      try {
        const message = JSON.parse(typeof payload === 'string' ? payload : payload.toString('utf8'))
        if (message.id !== undefined && message.event === undefined) replies.set(message.id, message)
      } catch { /* not JSON */ }
    })
  })
  return {
    calls,
    // The calls of one method, each with its reply (undefined while none came).
    of: (method) => calls.filter((c) => c.method === method).map((c) => ({ ...c, reply: replies.get(c.id) })),
  }
}

// Answers the host's device chooser in the interface: ticks every offered keyboard when `all`,
// else keeps the preselected first one, and confirms. Resolves with the names offered.
export async function answerChooser(page, { all = false, timeoutMs = 10000 } = {}) {
  const dialog = page.locator('.el-dialog', { has: page.locator('[data-test=chooser-confirm]') })
  await dialog.waitFor({ state: 'visible', timeout: timeoutMs })
  const boxes = dialog.locator('.el-checkbox')
  const names = await boxes.allTextContents()
  if (all) {
    for (let i = 0; i < names.length; i++) {
      if (!(await boxes.nth(i).locator('input').isChecked())) await boxes.nth(i).click()
    }
  }
  await dialog.locator('[data-test=chooser-confirm]').click()
  return names.map((n) => n.trim())
}

// Waits until the device page is shown with its menu and its data load has ended: the loading
// overlay is gone and the content area is there.
export async function waitForDevicePage(page, { timeoutMs = 15000 } = {}) {
  await page.waitForURL((url) => url.pathname === '/device', { timeout: timeoutMs })
  await page.locator('[data-menu]').first().waitFor({ state: 'visible', timeout: timeoutMs })
  await page.locator('.content[data-page]').waitFor({ state: 'attached', timeout: timeoutMs })
  await page.waitForFunction(() => document.querySelectorAll('.el-loading-mask').length === 0, null, { timeout: timeoutMs })
}

// Clicks the connect button on the connect page, answers the device chooser when the host asks
// (it asks while no keyboard is permitted yet) and waits for the loaded device page.
export async function connectKeyboard(page, { timeoutMs = 15000 } = {}) {
  const button = page.locator('[data-test=connect]')
  await button.waitFor({ state: 'visible', timeout: timeoutMs })
  await button.click()
  const next = await page.waitForFunction(() => {
    const confirm = document.querySelector('[data-test=chooser-confirm]')
    if (confirm && confirm.offsetParent !== null) return 'chooser'
    return location.pathname === '/device' ? 'device' : false
  }, null, { timeout: timeoutMs })
  const asked = (await next.jsonValue()) === 'chooser'
  if (asked) await answerChooser(page, { timeoutMs })
  await waitForDevicePage(page, { timeoutMs })
}

// The device page's menu as shown: [{key, active, disabled}] in order.
export function menuItems(page) {
  return page.locator('[data-menu]').evaluateAll((items) => items.map((item) => ({
    key: item.dataset.menu,
    active: item.classList.contains('active'),
    disabled: item.classList.contains('disabled'),
  })))
}

// Collects the texts of the page's console errors (console.error and the like) into an array.
export function collectConsoleErrors(page) {
  const errors = []
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text())
  })
  return errors
}

// Switches the host's built-in fake online service on or off as `--fake-service` does at start,
// through a bridge socket of its own that is closed again afterwards. Resolves with the host's
// status reply.
export async function switchFakeService(page, token, on = true) {
  if (!(await connectBridge(page, token))) throw new Error('the host refused the bridge')
  const reply = await bridgeCall(page, 'online.fakeService', [on])
  await page.evaluate(() => window.__e2eBridge.socket.close())
  if (!reply.ok) throw new Error(`online.fakeService: ${JSON.stringify(reply.error)}`)
  return reply.result
}

// Declines a question box that is open (the calibration question a virtual keyboard's
// uncalibrated keys raise), so that the menu can be reached.
export async function declineDialogs(page) {
  const box = page.locator('.el-message-box')
  if (await box.isVisible()) {
    await box.locator('.el-message-box__btns .el-button:not(.el-button--primary)').click()
    await box.waitFor({ state: 'hidden' })
  }
}
