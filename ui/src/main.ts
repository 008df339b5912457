import { createApp } from 'vue'
import { createPinia } from 'pinia'
import ElementPlus, { ElMessage } from 'element-plus'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import App from './App.vue'
import { bridge } from './device/bridge'
import { changeLocale, i18n, startLocale } from './i18n'
import { loadPageStorage } from './platform/pageStorage'
import { persistPlugin } from './platform/persist'
import { px2rem, px2vw, startRootFontScaling } from './platform/scaling'
import { checkSingleInstance } from './platform/singleInstance'
import { coreText } from '@/platform/coreTexts'
import { toast } from './platform/feedback'
import { createOnlineClient, setOnlineClient } from './services/online'
import { createAppRouter } from './router'
import './styles.css'

async function start() {
  // Stored values (language, persisted stores) must be at hand before the stores are made.
  await loadPageStorage()
  const app = createApp(App)
  app.use(ElementPlus)
  const pinia = createPinia()
  pinia.use(persistPlugin)
  app.use(pinia)
  const router = createAppRouter()
  app.use(router)
  app.directive('px2rem', px2rem)
  app.directive('px2vw', px2vw)
  app.use(i18n)
  changeLocale(startLocale())

  startRootFontScaling()
  // Foreground failures in the user's language: the core's service texts map to the catalogue.
  setOnlineClient(createOnlineClient((text) => toast.error(coreText(text))))

  const mayStart = await checkSingleInstance({
    warn: (text) => ElMessage({ type: 'warning', message: text, duration: 0, showClose: true }),
    close: () => window.close(),
  })
  if (mayStart) {
    app.mount('#app')
    // Ready once the first page (loaded on demand) is shown, not merely mounted.
    await router.isReady()
    reportReady()
  }
}

// Tells the host's window check (and anyone looking) that the interface is up and the bridge
// answers: body[data-state] becomes "ready" with the bridge's mode in body[data-bridge].
function reportReady() {
  bridge()
    .call<{ mode: string }>('app.info')
    .then((info) => {
      document.body.dataset.bridge = info.mode
      document.body.dataset.state = 'ready'
    })
    .catch((e) => {
      console.error(e)
      document.body.dataset.state = 'failed'
    })
}

start().catch((e) => console.error(e))
