// Routes (in the URL path) and the guard that keeps the device page for a connected keyboard.
import { createRouter, createWebHistory, type RouteLocationNormalized, type RouteRecordRaw } from 'vue-router'
import { stopLightingAnimations } from '@/stores/lighting'
import { useDeviceStore } from '@/stores/device'

export const routes: RouteRecordRaw[] = [
  { path: '/', redirect: { name: 'connect' } },
  { path: '/connect', name: 'connect', component: () => import('@/views/ConnectPage.vue') },
  { path: '/device', name: 'device', component: () => import('@/views/DevicePage.vue') },
  // No page exists for unknown paths; the catch-all's target leads back to the connect page
  // instead of matching the catch-all again.
  { path: '/result/404', redirect: { name: 'connect' } },
  { path: '/:pathMatch(.*)*', name: '404Page', redirect: '/result/404' },
]

// What the guard decides for a navigation: true to proceed, or where to go instead.
export async function guard(to: Pick<RouteLocationNormalized, 'path'>): Promise<true | { path: string; replace: true }> {
  stopLightingAnimations()
  if (to.path === '/connect') return true
  const device = useDeviceStore()
  if (device.connectDeviceStatus) return true
  try {
    return (await device.connectDevice()) ? true : { path: '/connect', replace: true }
  } catch (e) {
    console.error('设备连接失败:', e)
    return { path: '/connect', replace: true }
  }
}

export function createAppRouter() {
  const router = createRouter({
    history: createWebHistory('./'),
    routes,
  })
  router.beforeEach((to) => guard(to))
  router.afterEach(() => {
    document.getElementById('app')?.scrollTo?.({ top: 0, behavior: 'smooth' })
  })
  return router
}
