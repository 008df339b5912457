#!/usr/bin/env node
// The screen page's wait, from choosing a GIF to its first frame shown with the crop box, as a
// user gets it: the host (release build by default, QUORVEX_BIN otherwise) with the virtual
// `screen` keyboard, the interface in Chromium, a 75-frame 320 x 172 GIF chosen again and again.
// Prints each run's wait, the host call's share, and the best and median.
//
//   node bench/screen-open.mjs [--runs N]
//
// The first run is the page's first file (nothing of the preview's code has run yet).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { makeGif } from '../tests/e2e/gif.mjs'
import { connectKeyboard, declineDialogs, launchBrowser, openPage, startHost } from '../tests/e2e/support.mjs'

const args = process.argv.slice(2)
const runs = Number(args[args.indexOf('--runs') + 1]) || 10

const dir = mkdtempSync(join(tmpdir(), 'quorvex-screen-bench-'))
const gif = makeGif({ width: 320, height: 172, frames: 75, pixel: (f, x, y) => (f * 3 + (x >> 3) + (y >> 3)) & 0xff })
// Two names, so that every choice is a new one for the file input.
const names = ['one.gif', 'two.gif']
for (const name of names) writeFileSync(join(dir, name), gif)

const host = await startHost(['screen'])
const browser = await launchBrowser()
try {
  const { page } = await openPage(browser, host.url)
  await connectKeyboard(page)
  await declineDialogs(page)
  await page.locator('[data-menu=screen]').click()
  await page.locator('[data-test=screen-page]').waitFor({ state: 'visible' })

  // Every wait the page reports, as it reports it (the attributes are emptied when a file is chosen).
  await page.locator('[data-test=gif-uploader]').evaluate((uploader) => {
    window.__opens = []
    new MutationObserver(() => {
      const { openMs, openCoreMs } = uploader.dataset
      if (openMs) window.__opens.push({ ms: Number(openMs), call: Number(openCoreMs) })
    }).observe(uploader, { attributes: true, attributeFilter: ['data-open-ms'] })
  })
  const waits = []
  console.log(`GIF: 320x172, 75 frames, ${gif.length} bytes; ${runs} runs`)
  for (let run = 0; run < runs; run++) {
    const chooser = page.waitForEvent('filechooser')
    await page.locator('[data-test=select-gif]').click()
    await (await chooser).setFiles(join(dir, names[run % 2]))
    await page.waitForFunction((n) => window.__opens.length > n, run)
    const { ms, call } = await page.evaluate((n) => window.__opens[n], run)
    // The timeline's thumbnails, then a quiet moment before the next choice.
    await page.locator('[data-test=timeline-parsed] .thumb img').nth(74).waitFor({ state: 'attached' })
    await page.waitForTimeout(500)
    waits.push(ms)
    console.log(`run ${String(run + 1).padStart(2)}: ${ms} ms (the openScreenGif call ${call} ms, the page ${ms - call} ms)`)
  }
  const sorted = [...waits].sort((a, b) => a - b)
  console.log(`file chosen to preview shown: best ${sorted[0]} ms, median ${sorted[Math.floor(sorted.length / 2)]} ms, worst ${sorted.at(-1)} ms`)
} finally {
  await browser.close()
  await host.stop()
  rmSync(dir, { recursive: true, force: true })
}
