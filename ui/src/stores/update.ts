// The firmware update page: which firmware is chosen, the bytes that Start would write and what
// they were made for, the state of a run, and the configuration backups.
import { defineStore } from 'pinia'
import type { FirmwareEntry } from '@/device/types'
import type { BackupRecord } from '@/platform/backups'

// Firmware bytes and what they belong to. Online bytes carry the board id and the version they
// were downloaded for, so that bytes left from another keyboard or another version are never
// written; a local file carries no board id (nothing in the file says which keyboard it is for).
export interface FirmwareImage {
  source: 'online' | 'local'
  name: string
  bytes: Uint8Array
  boardId: number | null
  version: string
}

// What the confirmation before a run shows.
export interface UpdateSummary {
  model: string
  currentVersion: string
  newVersion: string
  size: number
}

// idle: nothing running; running: a run is under way (the wizard is locked); failed: the last run
// failed and may be retried; written: the image was written and validated but the keyboard has
// not come back yet; done: the last run ended with the keyboard back on its new firmware.
export type UpdatePhase = 'idle' | 'running' | 'failed' | 'written' | 'done'

export type KeyboardRunState = 'application' | 'bootLoader' | 'unknown'

export const useUpdateStore = defineStore('update', {
  state: () => ({
    source: 'online' as 'online' | 'local',
    // The user chose the source or a version himself: the background check no longer preselects.
    sourceChosen: false,
    // The newest firmware the service offers, or the history version chosen instead.
    onlineEntry: null as FirmwareEntry | null,
    // The service's firmware is older than the keyboard's: offered, never preselected.
    onlineDowngrade: false,
    onlineImage: null as FirmwareImage | null,
    localImage: null as FirmwareImage | null,
    // The keyboard (vendor, product, serial) the choices above were made for.
    chosenFor: '',
    downloading: false,
    phase: 'idle' as UpdatePhase,
    progress: 0,
    lastStep: '',
    failure: '',
    keyboardState: 'unknown' as KeyboardRunState,
    // The dialog that asks the user to let Quorvex reach the keyboard again: 'boot' when the boot
    // loader was not found (nothing written), 'app' when the written keyboard did not come back.
    accessDialog: null as 'boot' | 'app' | null,
    confirmation: null as UpdateSummary | null,
    // The backup taken before the current or last run, offered for restore after it.
    runBackup: null as BackupRecord | null,
    backups: [] as BackupRecord[],
    // Long work other than the write itself (backup, restore, reset): its text and percentage.
    busy: null as { text: string; percentage: number } | null,
  }),
  getters: {
    // The firmware Start would write: the local file, or the online bytes when they are those of
    // the online version shown.
    selectedImage(state): FirmwareImage | null {
      if (state.source === 'local') return state.localImage
      const entry = state.onlineEntry
      const image = state.onlineImage
      if (!entry || !image || image.version !== entry.firmware_version) return null
      return image
    },
    running: (state) => state.phase === 'running',
  },
  actions: {
    // Back to a fresh wizard state after a run (the chosen firmware stays).
    resetRun() {
      this.phase = 'idle'
      this.progress = 0
      this.lastStep = ''
      this.failure = ''
      this.accessDialog = null
      this.confirmation = null
    },
  },
})
