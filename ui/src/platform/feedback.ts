// Toasts, confirmations and the loading overlay, with texts from the message catalogue.
import { ElLoading, ElMessage, ElMessageBox } from 'element-plus'

export const toast = {
  success: (message: string) => ElMessage({ type: 'success', message }),
  error: (message: string) => ElMessage({ type: 'error', message }),
  info: (message: string) => ElMessage({ type: 'info', message }),
  warning: (message: string, duration = 3000) => ElMessage({ type: 'warning', message, duration, showClose: duration === 0 }),
}

// Resolves true on confirm, false when the user cancels or closes.
export async function confirmDialog(
  title: string,
  text: string,
  options: { confirm: string; cancel?: string; type?: 'warning' | 'info' },
): Promise<boolean> {
  try {
    await ElMessageBox.confirm(text, title, {
      confirmButtonText: options.confirm,
      cancelButtonText: options.cancel,
      showCancelButton: options.cancel !== undefined,
      type: options.type ?? 'warning',
    })
    return true
  } catch {
    return false
  }
}

export function showLoading(text: string): { close(): void; setText(text: string): void } {
  return ElLoading.service({ lock: true, text, background: 'rgba(0, 0, 0, 0.6)' })
}
