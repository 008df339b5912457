import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import PageBoundary from '@/components/PageBoundary.vue'
import { createSdk, operationNames } from '@/device/sdk'
import { operations } from '@/device/operations.gen'
import type { Bridge } from '@/device/bridge'
import { changeLocale, i18n, t } from '@/i18n'
import { pageComponent, pageComponents } from '@/pages'
import { appMenu } from '@/stores/config'
import { loadPageStorage, memoryBackend, setStorageBackend } from '@/platform/pageStorage'

beforeEach(async () => {
  // The language choice is stored: in memory here, not through a host.
  setStorageBackend(memoryBackend())
  await loadPageStorage()
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  changeLocale('en_US')
})
afterEach(() => vi.restoreAllMocks())

const plugins = [ElementPlus, i18n]

describe('pages by menu key', () => {
  it('has a page for every menu entry and nothing else', () => {
    expect(Object.keys(pageComponents).sort()).toEqual(appMenu.map((item) => item.key).sort())
  })

  it.each(['en_US', 'tr-TR', 'ja_JP'])('shows the translated "not available yet" panel in %s', (code) => {
    changeLocale(code)
    const wrapper = mount(pageComponent('voice')!, { global: { plugins } })
    const panel = wrapper.find('[data-test=page-not-available]')
    expect(panel.attributes('data-page-component')).toBe('voice')
    expect(panel.text()).toContain(t('pageNotAvailable'))
    expect(panel.text()).toContain(t('voice'))
  })
})

describe('page error boundary', () => {
  // A page that throws while it is set up until it is told not to, beside a menu that counts clicks.
  function frame() {
    const broken = ref(true)
    const clicks = ref(0)
    const Page = defineComponent({
      setup() {
        if (broken.value) throw new Error('the page broke')
        return () => h('p', { class: 'page' }, 'page works')
      },
    })
    const Frame = defineComponent({
      setup: () => () =>
        h('div', [
          h('button', { class: 'menu', onClick: () => clicks.value++ }, `menu ${clicks.value}`),
          h(PageBoundary, { name: 'test' }, { default: () => h(Page) }),
        ]),
    })
    return { wrapper: mount(Frame, { global: { plugins } }), broken, clicks }
  }

  it('shows the error in the page area and leaves the menu usable', async () => {
    const { wrapper, clicks } = frame()
    await nextTick()
    const failed = wrapper.find('[data-test=page-failed]')
    expect(failed.exists()).toBe(true)
    expect(failed.text()).toContain(t('pageFailed'))
    expect(failed.text()).toContain('the page broke')
    await wrapper.find('.menu').trigger('click')
    expect(clicks.value).toBe(1)
    expect(wrapper.find('.menu').text()).toBe('menu 1')
  })

  it('mounts the page afresh on "try again"', async () => {
    const { wrapper, broken } = frame()
    await nextTick()
    broken.value = false
    await wrapper.find('[data-test=page-retry]').trigger('click')
    await nextTick()
    expect(wrapper.find('[data-test=page-failed]').exists()).toBe(false)
    expect(wrapper.find('.page').text()).toBe('page works')
  })

  it('catches a failure in an event handler of the page too', async () => {
    const Page = defineComponent({
      setup: () => () => h('button', { class: 'bad', onClick: () => { throw new Error('handler failed') } }, 'press'),
    })
    const wrapper = mount(PageBoundary, { props: { name: 'test' }, slots: { default: () => h(Page) }, global: { plugins } })
    await wrapper.find('.bad').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test=page-failed]').text()).toContain('handler failed')
  })
})

describe('sdk over the generated operation list', () => {
  function recordingBridge() {
    const calls: { method: string; params: unknown; progress: boolean }[] = []
    const link: Bridge = {
      mode: 'test',
      call: async (method, params, options) => {
        calls.push({ method, params, progress: typeof options?.onProgress === 'function' })
        return null as any
      },
      on: () => () => undefined,
    }
    return { link, calls }
  }

  it('offers every operation of the registry, with the configuration and online ones', () => {
    const sdk = createSdk(recordingBridge().link) as unknown as Record<string, unknown>
    expect(operationNames).toEqual(operations.map((op) => op.name))
    expect(new Set(operationNames).size).toBe(operationNames.length)
    for (const name of operationNames) expect(typeof sdk[name]).toBe('function')
    for (const name of ['exportConfiguration', 'importNOEncryptConfiguration', 'onlineGetAxisListV3', 'onlineDownloadFirmware']) {
      expect(operationNames).toContain(name)
    }
  })

  it('passes a trailing function as progress only to operations that report progress', async () => {
    const { link, calls } = recordingBridge()
    const sdk = createSdk(link)
    const onProgress = () => undefined
    const reporting = operations.find((op) => op.progress)!.name
    const quiet = operations.find((op) => !op.progress)!.name
    await (sdk as any)[reporting](1, onProgress)
    await (sdk as any)[quiet](1, onProgress)
    expect(calls).toEqual([
      { method: reporting, params: [1], progress: true },
      { method: quiet, params: [1, onProgress], progress: false },
    ])
  })
})

describe('module structure', () => {
  it('the stores import one another without a circle', async () => {
    const { readdirSync, readFileSync } = await import('node:fs')
    const { join } = await import('node:path')
    const dir = join(__dirname, '..', '..', 'src', 'stores')
    const names = readdirSync(dir).filter((f) => f.endsWith('.ts')).map((f) => f.slice(0, -3))
    const edges = new Map<string, string[]>()
    for (const name of names) {
      const text = readFileSync(join(dir, `${name}.ts`), 'utf8')
      const targets = [...text.matchAll(/from '(?:\.\/|@\/stores\/)(\w+)'/g)].map((m) => m[1])
      edges.set(name, targets.filter((t) => names.includes(t)))
    }
    expect(edges.get('keyboard')).not.toContain('performance')
    const circles: string[] = []
    const visit = (name: string, path: string[]) => {
      if (path.includes(name)) {
        circles.push([...path.slice(path.indexOf(name)), name].join(' -> '))
        return
      }
      for (const next of edges.get(name) ?? []) visit(next, [...path, name])
    }
    for (const name of names) visit(name, [])
    expect(circles).toEqual([])
  })
})
