// The configuration sharing of the "My Config" page: export, the preview of a chosen file, the
// import of the chosen sections with its backup, and the undo from a backup. While one of them
// runs, the menu and the profile controls are locked and leaving the page asks first.
import { computed, ref, shallowRef } from 'vue'
import { i18n, t } from '@/i18n'
import { coreText } from '@/platform/coreTexts'
import { confirmDialog, toast } from '@/platform/feedback'
import { openFile } from '@/platform/files'
import {
  BackupFailed,
  deleteBackup,
  exportConfig,
  fileText,
  importBackups,
  importWithBackup,
  presentSections,
  previewConfig,
  restoreBackup,
  type BackupRecord,
  type ConfigPreview,
  type ImportOutcome,
  type Phase,
  type Section,
} from '@/session/shareConfig'
import { useConfigStore } from '@/stores/config'

export type ShareTask = 'export' | 'import' | 'undo'

// An ISO time in the user's language, e.g. "15 Dec 2026, 21:04".
export function formatDate(iso: string | null | undefined): string {
  if (!iso) return ''
  const date = new Date(iso)
  if (Number.isNaN(date.getTime())) return iso
  const locale = String((i18n.global.locale as unknown as { value: string }).value).replace('_', '-')
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(date)
}

const holdPage = (e: BeforeUnloadEvent) => {
  e.preventDefault()
  e.returnValue = ''
}

// Locks the menu and the profile and device controls; the returned function restores them.
function lockPage(): () => void {
  const config = useConfigStore()
  const disabled = [...config.disabledMenu]
  const locked = config.disableConfig
  config.disableConfig = true
  config.setAllDisabledMenu()
  window.addEventListener('beforeunload', holdPage)
  return () => {
    config.disabledMenu = disabled
    config.disableConfig = locked
    window.removeEventListener('beforeunload', holdPage)
  }
}

export function useShareConfig() {
  const task = ref<ShareTask | null>(null)
  const phase = ref<Phase | null>(null)
  const percent = ref(0)
  const preview = shallowRef<ConfigPreview | null>(null)
  const chosen = ref<Section[]>([])
  const backups = ref<BackupRecord[]>([])
  const backupsError = ref('')
  let previewText = ''

  const busy = computed(() => task.value !== null)
  const onProgress = (p: Phase, value: number) => {
    phase.value = p
    percent.value = value
  }

  async function run(which: ShareTask, work: () => Promise<void>) {
    if (task.value) return
    task.value = which
    phase.value = null
    percent.value = 0
    const unlock = lockPage()
    try {
      await work()
    } finally {
      unlock()
      task.value = null
      phase.value = null
    }
  }

  // Every write was awaited by the core; the counts tell whether all of them were taken.
  function report(outcome: ImportOutcome, successText: string, failText: (message: string) => string) {
    if (outcome.success) toast.success(successText)
    else if (outcome.failed > 0) toast.error(t('sharePartialFail', { failed: outcome.failed, writes: outcome.writes }))
    else toast.error(failText(coreText(outcome.error ?? '')))
  }

  async function refreshBackups() {
    try {
      backups.value = await importBackups()
      backupsError.value = ''
    } catch (e) {
      backupsError.value = t('shareBackupsUnreadable', { message: coreText(e) })
    }
  }

  function exportNow() {
    return run('export', async () => {
      try {
        const where = await exportConfig(onProgress)
        if (where) toast.success(t('shareExportDone', { name: where }))
      } catch (e) {
        toast.error(t('shareExportFail', { message: coreText(e) }))
      }
    })
  }

  const importFailed = (message: string) => `${t('shareImportFail')}: ${message}`

  // Asks for a file and shows what it holds; nothing is written yet.
  async function chooseFile() {
    if (task.value) return
    let text: string
    try {
      const file = await openFile({ types: [{ name: 'JSON', extensions: ['json'] }] })
      if (!file) return
      text = fileText(file.bytes)
    } catch (e) {
      toast.error(importFailed(t('configFileReadFailed')))
      console.error('configuration file:', e)
      return
    }
    try {
      const seen = await previewConfig(text)
      previewText = text
      chosen.value = presentSections(seen)
      preview.value = seen
    } catch (e) {
      toast.error(importFailed(coreText(e)))
    }
  }

  function cancelPreview() {
    preview.value = null
    previewText = ''
  }

  function applyImport() {
    const text = previewText
    const sections = [...chosen.value]
    cancelPreview()
    if (!text || sections.length === 0) return Promise.resolve()
    return run('import', async () => {
      try {
        const { outcome } = await importWithBackup(text, sections, onProgress)
        report(outcome, t('shareImportDone'), importFailed)
      } catch (e) {
        if (e instanceof BackupFailed) toast.error(t('shareBackupFailed', { message: coreText(e.reason) }))
        else toast.error(importFailed(coreText(e)))
      }
      await refreshBackups()
    })
  }

  async function undo(backup: BackupRecord) {
    if (task.value) return
    const date = formatDate(backup.created)
    const sure = await confirmDialog(t('shareUndoTitle'), t('shareUndoQuestion', { date }), {
      confirm: t('common.confirm'),
      cancel: t('common.cancel'),
    })
    if (!sure) return
    await run('undo', async () => {
      try {
        const outcome = await restoreBackup(backup.id, onProgress)
        report(outcome, t('shareUndoDone', { date }), (message) => t('shareUndoFail', { message }))
      } catch (e) {
        toast.error(t('shareUndoFail', { message: coreText(e) }))
      }
    })
  }

  async function remove(backup: BackupRecord) {
    if (task.value) return
    const sure = await confirmDialog(t('shareBackupDeleteTitle'), t('shareBackupDeleteQuestion', { date: formatDate(backup.created) }), {
      confirm: t('shareBackupDelete'),
      cancel: t('common.cancel'),
    })
    if (!sure) return
    try {
      await deleteBackup(backup.id)
    } catch (e) {
      toast.error(t('shareBackupDeleteFail', { message: coreText(e) }))
    }
    await refreshBackups()
  }

  return {
    task,
    busy,
    phase,
    percent,
    preview,
    chosen,
    backups,
    backupsError,
    exportNow,
    chooseFile,
    cancelPreview,
    applyImport,
    undo,
    remove,
    refreshBackups,
  }
}

export type ShareConfigState = ReturnType<typeof useShareConfig>
