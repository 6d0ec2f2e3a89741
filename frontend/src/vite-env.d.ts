/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_STORAGE_ENVIRONMENT?: string;
  readonly VITE_STORAGE_SCRAMBLE_KEY?: string;
  readonly VITE_MAKER_NAME?: string;
  readonly VITE_MAP_TILE_SERVER?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
