// Sharing a whole configuration as a file: export through the core and the platform's save, a
// preview of a chosen file before anything is written, the import of the sections the user picked
// after a backup of what the keyboard holds, and the undo of an import from that backup.
//
// The share control writes the encrypted file of the configuration exchange; the backups use the
// same format and say so in their record, so that an older plain backup still reads back.
import { useSdk } from '@/device/sdk'
import type { ProgressFn } from '@/device/bridge'
import { saveFileAs } from '@/platform/files'
import { listBackups, readBackup, removeBackup, saveBackup, type BackupRecord } from '@/platform/backups'
import { useDeviceStore } from '@/stores/device'
import { useKeyboardStore } from '@/stores/keyboard'
import { loadDeviceData } from './load'

export const SECTIONS = ['layers', 'performance', 'advancedKeys', 'macros', 'lighting'] as const
export type Section = (typeof SECTIONS)[number]

// What a configuration file holds, as the core reads it without writing anything.
export interface ConfigPreview {
  keyboardName: string
  pid: number
  vid: number
  firmwareVersion: string
  protocolVersion: string
  exportedAt: string | null
  sn: string
  sameModel: boolean
  sections: {
    layers: unknown
    performance: number
    advancedKeys: number
    macros: number
    lighting: boolean
  }
}

export interface ImportOutcome {
  success: boolean
  // Writes sent, and how many of them the keyboard did not take.
  writes: number
  failed: number
  error?: string
}

export interface ExportedFile {
  fileName: string
  mediaType: string
  text: string
}

type ConfigFile = { text: string }

// The core's configuration operations as this module calls them.
interface ShareOperations {
  exportConfiguration(onProgress?: ProgressFn): Promise<ExportedFile>
  inspectConfiguration(file: ConfigFile, plain?: boolean): Promise<ConfigPreview>
  importConfiguration(
    file: ConfigFile,
    currentKeys: unknown[] | null,
    keyboard: null,
    options: { sections?: Section[] },
    onProgress?: ProgressFn,
  ): Promise<Partial<ImportOutcome>>
  importNOEncryptConfiguration: ShareOperations['importConfiguration']
}

const share = (): ShareOperations => useSdk()

export type Phase = 'export' | 'backup' | 'import' | 'reload'
export type PhaseProgress = (phase: Phase, percentage: number) => void

// A progress record of the core ({current, total, percentage}) as a whole percentage.
export function percentOf(progress: unknown): number {
  const p = (progress ?? {}) as { current?: number; total?: number; percentage?: number }
  let value = Number(p.percentage)
  if (!Number.isFinite(value)) value = p.total ? (Number(p.current) / Number(p.total)) * 100 : 0
  return Math.max(0, Math.min(100, Math.round(Number.isFinite(value) ? value : 0)))
}

// "Virtual HE104" on 15 December 2026 -> keyboard_config_Virtual-HE104_2026-12-15.json: the usual
// name with the model and the local date, in characters every file system takes.
export function exportFileName(model: string, date: Date): string {
  const safeModel = model.normalize('NFC').replace(/[^\p{L}\p{N}._-]+/gu, '-').replace(/^[-.]+|[-.]+$/g, '')
  const pad = (n: number) => String(n).padStart(2, '0')
  const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
  return ['keyboard_config', safeModel, day].filter(Boolean).join('_') + '.json'
}

function keyboardIdentity() {
  const device = useDeviceStore()
  return { model: device.device?.productName ?? '', serial: device.info?.sn ?? '' }
}

const utf8 = new TextEncoder()

// Reads the whole configuration and offers it for saving. Resolves with where it went (a path in
// the window, the download's name in a browser), or null when the user cancelled the dialog.
export async function exportConfig(onProgress: PhaseProgress = () => undefined): Promise<string | null> {
  onProgress('export', 0)
  const file = await share().exportConfiguration((p) => onProgress('export', percentOf(p)))
  onProgress('export', 100)
  const name = exportFileName(keyboardIdentity().model, new Date())
  return saveFileAs(name, utf8.encode(file.text), {
    mime: file.mediaType || 'application/json',
    types: [{ name: 'JSON', extensions: ['json'] }],
  })
}

// The text of a chosen file; a file that is not UTF-8 text cannot be a configuration.
export function fileText(bytes: Uint8Array): string {
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
}

// What the file holds, checked whole by the core; a damaged or crafted file rejects with the
// core's reason and nothing is written.
export function previewConfig(text: string): Promise<ConfigPreview> {
  return share().inspectConfiguration({ text }, false)
}

// The number of key records a preview lists for its layers (the core sends the records or a count).
export function sectionCount(value: unknown): number {
  if (Array.isArray(value)) return value.length
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

// The sections a preview offers: those the file has something for.
export function presentSections(preview: ConfigPreview): Section[] {
  return SECTIONS.filter((s) => (s === 'lighting' ? preview.sections.lighting === true : sectionCount(preview.sections[s]) > 0))
}

function currentKeys(): unknown[] | null {
  const keys = useKeyboardStore().keyboardLayout.flat()
  return keys.length > 0 ? JSON.parse(JSON.stringify(keys)) : null
}

// Writes a configuration and then reads the keyboard again, whatever the outcome, so that the
// pages show what the keyboard now holds. A refusal before the first write rejects (after the
// re-read); a finished import resolves with its counts, `success` only when every write was taken.
async function writeConfiguration(
  text: string,
  plain: boolean,
  sections: Section[] | undefined,
  onProgress: PhaseProgress,
): Promise<ImportOutcome> {
  const ops = share()
  const write = plain ? ops.importNOEncryptConfiguration : ops.importConfiguration
  onProgress('import', 0)
  let outcome: ImportOutcome
  try {
    const result = await write.call(ops, { text }, currentKeys(), null, sections ? { sections } : {}, (p) =>
      onProgress('import', percentOf(p)),
    )
    const writes = Number(result?.writes ?? 0)
    const failed = Number(result?.failed ?? 0)
    outcome = { success: result?.success === true && failed === 0, writes, failed }
    if (result?.error) outcome.error = String(result.error)
  } finally {
    onProgress('reload', 0)
    await loadDeviceData({ noConfig: true }).catch((e) => console.error('reload after import:', e))
    onProgress('reload', 100)
  }
  return outcome
}

export class BackupFailed extends Error {
  constructor(readonly reason: unknown) {
    super(reason instanceof Error ? reason.message : String(reason))
  }
}

// Imports the chosen sections of `text` after saving what the keyboard holds now as a backup. No
// backup, no import: a failed backup rejects with BackupFailed before anything is written.
export async function importWithBackup(
  text: string,
  sections: Section[],
  onProgress: PhaseProgress = () => undefined,
): Promise<{ outcome: ImportOutcome; backup: BackupRecord }> {
  const { model, serial } = keyboardIdentity()
  let backup: BackupRecord
  try {
    onProgress('backup', 0)
    const current = await share().exportConfiguration((p) => onProgress('backup', percentOf(p)))
    backup = await saveBackup({ model, serial, reason: 'import', fileName: exportFileName(model, new Date()), text: current.text, plain: false })
  } catch (e) {
    throw new BackupFailed(e)
  }
  const outcome = await writeConfiguration(text, false, sections, onProgress)
  return { outcome, backup }
}

// Writes a backup back whole (every section).
export async function restoreBackup(id: string, onProgress: PhaseProgress = () => undefined): Promise<ImportOutcome> {
  const { record, text } = await readBackup(id)
  return writeConfiguration(text, record.plain, undefined, onProgress)
}

// The backups taken before imports into this keyboard, newest first.
export async function importBackups(): Promise<BackupRecord[]> {
  const { model, serial } = keyboardIdentity()
  const all = await listBackups()
  return all.filter((b) => b.reason === 'import' && (serial ? b.serial === serial : b.model === model))
}

export function deleteBackup(id: string): Promise<void> {
  return removeBackup(id)
}

export type { BackupRecord }
