export { bridge, setBridge, createBridge, type Bridge } from './bridge'
export { useSdk, setSdk, createSdk, operationNames, type DeviceSdk, type OperationName } from './sdk'
export * from './types'
export { compareVersion, versionText, isVersionAtLeast } from './version'
