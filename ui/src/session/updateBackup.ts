// Configuration backups around risky work: the whole configuration is saved before a firmware
// write or a factory reset, offered for restore after a successful update, and listed on the
// update page with restore and delete. Also the factory reset itself.
import { useSdk } from '@/device/sdk'
import { t } from '@/i18n'
import { bus } from '@/platform/bus'
import { confirmDialog, toast } from '@/platform/feedback'
import { listBackups, readBackup, removeBackup, saveBackup, type BackupRecord } from '@/platform/backups'
import { failureText } from '@/services/online'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { useKeyboardStore } from '@/stores/keyboard'
import { usePerformanceStore } from '@/stores/performance'
import { useThreeModeStore } from '@/stores/threeMode'
import { useUpdateStore } from '@/stores/update'
import { loadDeviceData } from './load'

const MODE_2_4G = 1
export const RESET_SETTLE_MS = 2000

function progressOf(p: unknown): number {
  const percentage = (p as { percentage?: unknown } | null)?.percentage
  return typeof percentage === 'number' ? Math.max(0, Math.min(100, Math.round(percentage))) : 0
}

// Characters a file name may hold on every desktop.
function fileSafe(text: string): string {
  return text.replace(/[^A-Za-z0-9._-]+/g, '_').replace(/^_+|_+$/g, '') || 'keyboard'
}

// "HE104_230918000117_20261215-210930.json"
export function backupFileName(model: string, serial: string, when: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  const stamp = `${when.getFullYear()}${pad(when.getMonth() + 1)}${pad(when.getDate())}-${pad(when.getHours())}${pad(when.getMinutes())}${pad(when.getSeconds())}`
  return `${fileSafe(model)}_${fileSafe(serial)}_${stamp}.json`
}

// Exports the configuration (the same encrypted form the configuration sharing writes) and keeps
// it as a backup. Rejects with the failure's text.
export async function createBackup(reason: 'update' | 'reset'): Promise<BackupRecord> {
  const update = useUpdateStore()
  const device = useDeviceStore()
  const model = device.device?.productName ?? ''
  const serial = device.info?.sn ?? ''
  update.busy = { text: t('updateBackupSaving'), percentage: 0 }
  try {
    const exported = await useSdk().exportConfiguration((p: unknown) => {
      if (update.busy) update.busy.percentage = progressOf(p)
    })
    const text = String(exported?.text ?? '')
    if (!text) throw new Error(t('updateBackupEmpty'))
    const record = await saveBackup({ model, serial, reason, fileName: backupFileName(model, serial, new Date()), text, plain: false })
    await refreshBackups()
    return record
  } finally {
    update.busy = null
  }
}

// Before a firmware write: a failed backup asks whether to go on without one.
export async function backupBeforeUpdate(): Promise<boolean> {
  const update = useUpdateStore()
  useConfigStore().setActiveMenuAndDisableOthers('update')
  try {
    update.runBackup = await createBackup('update')
    return true
  } catch (e) {
    const goOn = await confirmDialog(t('updateBackupFailTitle'), `${t('updateBackupFail')} ${failureText(e)}`, {
      confirm: t('updateWithoutBackup'),
      cancel: t('common.cancel'),
    })
    if (!goOn) useConfigStore().setAllEnabledMenu()
    return goOn
  }
}

export async function refreshBackups(): Promise<void> {
  try {
    useUpdateStore().backups = await listBackups()
  } catch (e) {
    console.error('listBackups:', e)
  }
}

// Writes a backup back to the keyboard, then re-reads everything. Resolves true only when every
// write succeeded; a partial restore is reported as such.
export async function restoreBackup(id: string): Promise<boolean> {
  const update = useUpdateStore()
  const device = useDeviceStore()
  const sdk = useSdk()
  update.busy = { text: t('updateBackupRestoring'), percentage: 0 }
  useConfigStore().setActiveMenuAndDisableOthers('update')
  let ok = false
  try {
    const { record, text } = await readBackup(id)
    const currentKeys = JSON.parse(JSON.stringify(useKeyboardStore().keyboardLayout.flat()))
    const keyboard = {
      isAxisStatus: usePerformanceStore().isAxisStatus,
      pid: device.device?.productId ?? 0,
      vid: device.device?.vendorId ?? 0,
    }
    const onProgress = (p: unknown) => {
      if (update.busy) update.busy.percentage = progressOf(p)
    }
    const result = record.plain
      ? await sdk.importNOEncryptConfiguration({ text }, currentKeys, keyboard, onProgress)
      : await sdk.importConfiguration({ text }, currentKeys, keyboard, onProgress)
    const failed = Number(result?.failed ?? 0)
    if (!result?.success) toast.error(`${t('updateRestoreFail')} ${result?.error ?? ''}`.trim())
    else if (failed > 0) toast.error(t('updateRestorePartial', { failed, writes: Number(result?.writes ?? 0) }))
    else {
      toast.success(t('updateRestoreSuccess'))
      ok = true
    }
  } catch (e) {
    toast.error(`${t('updateRestoreFail')} ${failureText(e)}`)
  } finally {
    update.busy = null
    useConfigStore().setAllEnabledMenu()
  }
  // The keyboard holds whatever was written, even after a failure part-way.
  await loadDeviceData({ noConfig: true })
  return ok
}

export async function askRestoreBackup(record: BackupRecord): Promise<boolean> {
  const confirmed = await confirmDialog(t('updateRestoreBackupTitle'), t('updateRestoreBackupBody', { name: record.fileName }), {
    confirm: t('common.confirm'),
    cancel: t('common.cancel'),
  })
  return confirmed ? restoreBackup(record.id) : false
}

export async function askDeleteBackup(record: BackupRecord): Promise<boolean> {
  const confirmed = await confirmDialog(t('updateDeleteBackupTitle'), t('updateDeleteBackupBody', { name: record.fileName }), {
    confirm: t('common.confirm'),
    cancel: t('common.cancel'),
  })
  if (!confirmed) return false
  try {
    await removeBackup(record.id)
    toast.success(t('updateDeleteBackupSuccess'))
  } catch (e) {
    toast.error(failureText(e))
  }
  await refreshBackups()
  return true
}

// After a successful update: offer the backup taken before it.
export async function offerRestoreAfterUpdate(): Promise<void> {
  const backup = useUpdateStore().runBackup
  if (!backup) return
  const confirmed = await confirmDialog(t('updateRestoreAfterTitle'), t('updateRestoreAfterBody'), {
    confirm: t('updateRestoreNow'),
    cancel: t('common.cancel'),
  })
  if (confirmed) await restoreBackup(backup.id)
}

// Factory reset, after the page's question (with its "back up first" choice). Over the 2.4 GHz
// receiver the keyboard drops the link while it resets, so the reply is not awaited and the page
// goes back to connecting.
export async function restoreFactory(options: { backup: boolean }): Promise<boolean> {
  const update = useUpdateStore()
  const global = useGlobalStore()
  const device = useDeviceStore()
  if (options.backup) {
    try {
      await createBackup('reset')
    } catch (e) {
      toast.error(`${t('updateBackupFail')} ${failureText(e)} ${t('updateResetNotDone')}`)
      return false
    }
  }
  if (device.isthreeDevice && useThreeModeStore().threeModeInfo?.mode === MODE_2_4G) {
    global.restoreFactory().catch((e: unknown) => console.error('GFSRestore:', e))
    bus.emit('disconnect', false)
    return true
  }
  update.busy = { text: t('updateResetting'), percentage: 0 }
  try {
    await global.restoreFactory()
    await new Promise((done) => setTimeout(done, RESET_SETTLE_MS))
  } catch (e) {
    toast.error(`${t('updateResetFail')} ${failureText(e)}`)
    return false
  } finally {
    update.busy = null
  }
  await loadDeviceData()
  toast.success(t('updateResetSuccess'))
  useConfigStore().setCalibrationDialog(true)
  return true
}
