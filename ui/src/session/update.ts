// The firmware update run: the choice of a local file, the checks before anything is sent, the
// confirmation, the backup, the write with its progress, and what follows each way it can end
// (written and back, boot loader not found, written but not back, failed).
import { useSdk } from '@/device/sdk'
import type { DeviceRecord } from '@/device/types'
import { t } from '@/i18n'
import { openFile } from '@/platform/files'
import { toast } from '@/platform/feedback'
import { runWhenIdle } from '@/platform/idle'
import { failureText } from '@/services/online'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { useUpdateStore, type FirmwareImage, type KeyboardRunState, type UpdateSummary } from '@/stores/update'
import { checkFirmware, plainVersion } from './firmware'
import { BOOT_LOADER_RUN_MODE, loadDeviceData } from './load'
import { backupBeforeUpdate, offerRestoreAfterUpdate } from './updateBackup'

// Firmware of these keyboards is a few hundred kilobytes; anything far larger is not firmware.
export const MAX_IMAGE_BYTES = 8 * 1024 * 1024

// "0 B", else scaled by powers of 1024 with at most two decimals (1536 bytes: "1.5 KB").
export function formatFileSize(size: number): string {
  if (!size) return '0 B'
  const units = ['B', 'KB', 'MB', 'GB']
  const unit = Math.min(Math.floor(Math.log(size) / Math.log(1024)), units.length - 1)
  return `${Number((size / 1024 ** unit).toFixed(2))} ${units[unit]}`
}

// Why `image` may not be written to the open keyboard, or null when it may.
export function imageProblem(image: FirmwareImage | null): string | null {
  if (!image) return t('updateSelectFileFirst')
  if (image.bytes.length === 0) return t('updateFileEmpty')
  if (image.bytes.length > MAX_IMAGE_BYTES) return t('updateFileTooLarge', { size: formatFileSize(MAX_IMAGE_BYTES) })
  if (image.source === 'online') {
    const update = useUpdateStore()
    const boardId = useDeviceStore().info?.boardId ?? null
    if (image.boardId !== boardId || image.version !== update.onlineEntry?.firmware_version) return t('updateImageMismatch')
  }
  return null
}

// The local file choice: only a .bin file that is neither empty nor oversized is taken; a refused
// file leaves the previous choice in place.
export async function chooseLocalFile(): Promise<boolean> {
  const update = useUpdateStore()
  let picked
  try {
    picked = await openFile({ types: [{ name: 'Firmware', extensions: ['bin'] }] })
  } catch (e) {
    toast.error(failureText(e))
    return false
  }
  if (!picked) return false
  if (!/\.bin$/i.test(picked.name)) {
    toast.error(t('updateSelectBin'))
    return false
  }
  const image: FirmwareImage = { source: 'local', name: picked.name, bytes: picked.bytes, boardId: null, version: '' }
  const problem = imageProblem(image)
  if (problem) {
    toast.error(problem)
    return false
  }
  update.localImage = image
  update.source = 'local'
  update.sourceChosen = true
  return true
}

export function chooseSource(source: 'online' | 'local'): void {
  const update = useUpdateStore()
  if (update.running) return
  update.source = source
  update.sourceChosen = true
}

export function currentVersionText(): string {
  const info = useDeviceStore().info
  return info ? plainVersion(info.appVersion) : '1.0.0'
}

// Start: checks the chosen firmware and, when it may be written, asks for confirmation (the page
// shows `confirmation`); nothing is sent to the keyboard here.
export function requestUpdate(): boolean {
  const update = useUpdateStore()
  const device = useDeviceStore()
  if (update.running) return false
  const image = update.selectedImage
  const problem = imageProblem(image)
  if (problem) {
    if (image) toast.error(problem)
    else toast.warning(problem)
    return false
  }
  const summary: UpdateSummary = {
    model: device.device?.productName ?? '',
    currentVersion: device.info?.runModeVersion === BOOT_LOADER_RUN_MODE ? t('updateBootMode') : `v${currentVersionText()}`,
    newVersion: image!.source === 'online' ? image!.version : image!.name,
    size: image!.bytes.length,
  }
  update.confirmation = summary
  return true
}

export function cancelUpdate(): void {
  useUpdateStore().confirmation = null
}

// The keyboard of the run: a reconnect takes only a keyboard with the same vendor and product id.
let runKeyboard: { vendorId: number; productId: number } | null = null

// Confirmed: back up the configuration, then write. Resolves when the run has ended one way or
// another (see the phase).
export async function confirmUpdate(): Promise<void> {
  const update = useUpdateStore()
  const device = useDeviceStore()
  if (!update.confirmation || update.running) return
  update.resetRun()
  const record = device.device
  runKeyboard = record ? { vendorId: record.vendorId, productId: record.productId } : null
  update.runBackup = null
  // A boot loader holds no configuration to save.
  const inBootLoader = device.info?.runModeVersion === BOOT_LOADER_RUN_MODE || update.keyboardState === 'bootLoader'
  if (!inBootLoader && !(await backupBeforeUpdate())) return
  await runUpgrade()
}

function lockForRun(): void {
  const update = useUpdateStore()
  useDeviceStore().setUpdateStatus(true)
  useConfigStore().setActiveMenuAndDisableOthers('update')
  update.phase = 'running'
  update.progress = 0
  update.lastStep = ''
  update.failure = ''
}

interface UpgradeProgress {
  current?: number
  total?: number
  percentage?: number
  updateStatus?: string
}

async function runUpgrade(): Promise<void> {
  const update = useUpdateStore()
  const device = useDeviceStore()
  const image = update.selectedImage
  const problem = imageProblem(image)
  if (problem) {
    toast.error(problem)
    return
  }
  lockForRun()
  let result: unknown
  try {
    result = await device.updateDevice(image!.bytes, (p: unknown) => {
      const record = (p ?? {}) as UpgradeProgress
      if (typeof record.percentage === 'number' && record.percentage > update.progress) update.progress = record.percentage
      if (record.updateStatus) update.lastStep = record.updateStatus
    })
  } catch (e) {
    await endFailed(failureText(e) || t('updateFailRetry'))
    return
  }
  if (result === true) return finishSuccess()
  if (update.lastStep === 'noDevice') {
    // Nothing was written: the user may grant access to the boot loader and the run starts again.
    update.accessDialog = 'boot'
    return
  }
  if (update.lastStep === 'APPNoDevice') {
    update.phase = 'written'
    update.progress = 100
    update.accessDialog = 'app'
    return
  }
  await endFailed(t('updateFail'))
}

// What the last run left the keyboard in: the core's own record when it has one, else the run
// mode the keyboard reports (no answer: unknown).
async function readKeyboardState(): Promise<{ state: KeyboardRunState; written: boolean }> {
  const sdk = useSdk() as unknown as Record<string, unknown>
  let recorded: { state: KeyboardRunState; written: boolean } | null = null
  if (typeof sdk.getUpgradeState === 'function') {
    try {
      const reply = (await (sdk.getUpgradeState as () => Promise<{ state: KeyboardRunState; written: boolean }>)()) ?? null
      if (reply?.state) recorded = { state: reply.state, written: !!reply.written }
    } catch (e) {
      console.error('getUpgradeState:', e)
    }
  }
  if (recorded?.state === 'unknown') return recorded
  // Read again either way: the header shows the run mode from this record.
  try {
    const info = await useDeviceStore().getDeviceInfo()
    return recorded ?? { state: info.runModeVersion === BOOT_LOADER_RUN_MODE ? 'bootLoader' : 'application', written: false }
  } catch (e) {
    console.error('getDevicesInfo:', e)
    return recorded ?? { state: 'unknown', written: false }
  }
}

// Unlocks the wizard after a run that did not bring the keyboard back on new firmware. A keyboard
// left in its boot loader (or not answering) keeps only this page, where Retry can flash it again.
async function unlockAfterRun(): Promise<{ state: KeyboardRunState; written: boolean }> {
  const update = useUpdateStore()
  const config = useConfigStore()
  await useSdk()
    .resetUpgradeStatus()
    .catch((e: unknown) => console.error('resetUpgradeStatus:', e))
  const after = await readKeyboardState()
  update.keyboardState = after.state
  useDeviceStore().setUpdateStatus(false)
  if (after.state === 'application') config.setAllEnabledMenu()
  else config.setActiveMenuAndDisableOthers('update')
  return after
}

async function endFailed(text: string): Promise<void> {
  const update = useUpdateStore()
  update.failure = text
  update.phase = 'failed'
  update.accessDialog = null
  const { state, written } = await unlockAfterRun()
  // The core knows the image went in and was validated: only the keyboard's return is missing.
  if (written && state !== 'bootLoader') {
    update.phase = 'written'
    toast.warning(t('updateWrittenPending'))
    return
  }
  toast.error(text)
}

async function finishSuccess(): Promise<void> {
  const update = useUpdateStore()
  const device = useDeviceStore()
  const config = useConfigStore()
  update.accessDialog = null
  update.progress = 100
  update.phase = 'done'
  update.keyboardState = 'application'
  toast.success(t('updateSuccess'))
  device.hasNewVersion = false
  device.setUpdateStatus(false)
  config.setAllEnabledMenu()
  await loadDeviceData({ noConfig: true })
  try {
    device.devices = (await useSdk().getDevices()) ?? device.devices
  } catch (e) {
    console.error(e)
  }
  // The bytes just written are for the version now installed; ask the service afresh.
  runWhenIdle(() => void checkFirmware())
  await offerRestoreAfterUpdate()
  config.setCalibrationDialog(true)
}

function sameKeyboard(record: DeviceRecord): boolean {
  return !!runKeyboard && record.vendorId === runKeyboard.vendorId && record.productId === runKeyboard.productId
}

// Lets the user permit the keyboard again (the host's chooser) and opens it; only the keyboard of
// the run is taken.
async function reconnectRunKeyboard(): Promise<boolean> {
  const sdk = useSdk()
  const device = useDeviceStore()
  try {
    let record = ((await sdk.getDevices()) ?? []).find(sameKeyboard)
    if (!record) {
      await sdk.requestDevice()
      record = ((await sdk.getDevices()) ?? []).find(sameKeyboard)
    }
    if (!record) return false
    await sdk.init(record.id)
    device.device = record
    device.devices = (await sdk.getDevices()) ?? device.devices
    return true
  } catch (e) {
    console.error('reconnect:', e)
    return false
  }
}

// Confirm in the access dialog: reconnect, then write again (boot loader not found) or finish
// (written, keyboard back). The dialog stays open while the keyboard is not found.
export async function grantAccess(): Promise<boolean> {
  const update = useUpdateStore()
  const which = update.accessDialog
  if (!which) return false
  if (!(await reconnectRunKeyboard())) {
    toast.error(t('updateKeyboardNotFound'))
    return false
  }
  update.accessDialog = null
  if (which === 'boot') await runUpgrade()
  else await finishSuccess()
  return true
}

// Cancel in the access dialog: the run ends and the wizard is unlocked.
export async function cancelAccess(): Promise<void> {
  const update = useUpdateStore()
  const which = update.accessDialog
  if (!which) return
  update.accessDialog = null
  if (which === 'boot') {
    update.phase = 'failed'
    update.failure = t('updateCancelled')
  }
  // 'app': the image stays reported as written, pending the keyboard's return.
  await unlockAfterRun()
}

// The firmware offered without any action: the service's, unless it is older than the keyboard's
// or the user already chose a local file; without an online firmware, the local source.
export function preselectSource(): void {
  const update = useUpdateStore()
  const device = useDeviceStore()
  if (update.running || update.sourceChosen) return
  const online = !!update.onlineEntry && !device.httpReturnNoFirmware && !update.onlineDowngrade
  update.source = online ? 'online' : 'local'
}
