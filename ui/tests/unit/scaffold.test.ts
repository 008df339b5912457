import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import App from '@/App.vue'

describe('the application shell', () => {
  it('mounts', () => {
    expect(mount(App).text()).toContain('QUORVEX')
  })
})
