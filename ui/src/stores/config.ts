// The menu of the device page: the active item, the disabled items and the global-control lock.
import { defineStore } from 'pinia'
import { bus } from '@/platform/bus'

export interface MenuItem {
  key: string
  icon: string
  label: string
}

export const appMenu: MenuItem[] = [
  { key: 'performance', icon: 'adjustment', label: 'performance' },
  { key: 'lighting', icon: 'lightbulb', label: 'lighting' },
  { key: 'customKey', icon: 'keyboard', label: 'customKey' },
  { key: 'highLevelKey', icon: 'grid-view', label: 'highLevelKey' },
  { key: 'macro', icon: 'git-pull-request', label: 'macro' },
  { key: 'config', icon: 'setting-1', label: 'config' },
  { key: 'handle', icon: 'gamepad', label: 'handle' },
  { key: 'screen', icon: 'screencast', label: 'screen' },
  { key: 'voice', icon: 'music', label: 'voice' },
  { key: 'update', icon: 'refresh', label: 'update' },
]

export const useConfigStore = defineStore('config', {
  state: () => ({
    activeMenu: 'performance',
    disableConfig: false,
    isCalibrationDialog: false,
    appMenu: appMenu.map((item) => ({ ...item })),
    disabledMenu: [] as string[],
  }),
  actions: {
    setActiveMenu(key: string) {
      this.activeMenu = key
      this.disableConfig = false
      bus.emit('menu-click', { value: key })
    },
    setDisabledMenu(keys: string[]) {
      this.disabledMenu = [...keys]
    },
    setActiveMenuAndDisableOthers(key: string) {
      this.activeMenu = key
      this.disableConfig = true
      this.disabledMenu = this.appMenu.map((item) => item.key).filter((k) => k !== key)
      bus.emit('menu-click', { value: key })
    },
    setAllDisabledMenu() {
      this.disabledMenu = this.appMenu.map((item) => item.key)
    },
    setAllEnabledMenu() {
      this.disabledMenu = []
      this.disableConfig = false
    },
    setCalibrationDialog(value: boolean) {
      this.isCalibrationDialog = value
    },
  },
})
