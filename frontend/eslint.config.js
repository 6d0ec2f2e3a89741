// The page's lint: TypeScript's and React hooks' recommended rules, no import cycles anywhere, and the one
// way folders may import each other:
//   page-api -> stores -> shared -> features -> app   (and main.tsx above them all)
// A folder imports only from itself and the folders before it; a feature imports no other
// feature; settings.ts imports nothing of the page. Tests may reach across (a screen's test
// renders the app's routes), but are still checked for cycles.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { defineConfig } from "eslint/config";
import js from "@eslint/js";
import { configs as typescript } from "typescript-eslint";
import { importX } from "eslint-plugin-import-x";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import reactHooks from "eslint-plugin-react-hooks";

const testFiles = ["src/**/*.test.{ts,tsx}", "src/**/*.test-helper.{ts,tsx}", "src/test/**"];
const features = readdirSync(join(import.meta.dirname, "src/features"), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

/** Files under `target` may import from src only what lies in `allowed` (folders or files of src). */
const onlyFrom = (target, allowed, message) => ({
  target,
  from: "./src",
  except: allowed.map((path) => `./${path}`),
  message,
});

// Another folder is named from src ("@/shared/json"), so that each import says its layer.
const upwardImport = { group: ["../*"], message: 'name another folder as "@/folder/…"' };

const zones = [
  onlyFrom("./src/settings.ts", ["settings.ts"], "settings.ts is fixed at build time and imports nothing of the page."),
  onlyFrom("./src/page-api", ["page-api"], "page-api is the bottom layer: it imports nothing of the page."),
  onlyFrom("./src/stores", ["page-api", "stores", "settings.ts"], "stores import only page-api."),
  onlyFrom(
    "./src/shared",
    ["page-api", "stores", "shared", "settings.ts", "assets"],
    "shared imports only page-api and stores.",
  ),
  onlyFrom(
    "./src/features",
    ["page-api", "stores", "shared", "features", "settings.ts", "assets"],
    "features import only page-api, stores and shared.",
  ),
  ...features.map((feature) => ({
    target: `./src/features/${feature}`,
    from: "./src/features",
    except: [`./${feature}`],
    message: "a feature imports no other feature; what two features share belongs in shared.",
  })),
  {
    target: "./src/features/dashboard/history",
    from: "./src/features/dashboard",
    except: ["./history"],
    message: "the history modal is opened by the dashboard and knows nothing of it.",
  },
  onlyFrom(
    "./src/app",
    ["page-api", "stores", "shared", "features", "app", "settings.ts", "assets"],
    "app imports everything but the test helpers.",
  ),
  { target: "./src/app/startup", from: "./src/app", except: ["./startup"], message: "app/startup comes before the layout and the routes." },
  { target: "./src/app/layout", from: "./src/app", except: ["./layout", "./startup"], message: "app/layout comes before the routes." },
  { target: "./src", from: "./src/main.tsx", message: "main.tsx starts the page; nothing imports it." },
  {
    target: "./src",
    from: ["./src/test/**", "./src/**/*.test.{ts,tsx}", "./src/**/*.test-helper.{ts,tsx}"],
    message: "only tests import test helpers.",
  },
];

export default defineConfig(
  { ignores: ["dist/", "node_modules/", ".flowbite-react/"] },
  js.configs.recommended,
  typescript.recommended,
  importX.flatConfigs.recommended,
  importX.flatConfigs.typescript,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: { ecmaVersion: 2023, sourceType: "module" },
    settings: {
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.json" })],
    },
    linterOptions: { reportUnusedDisableDirectives: "error", noInlineConfig: true },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-self-import": "error",
      "import-x/no-useless-path-segments": "error",
      "import-x/no-duplicates": "error",
      // tsc checks what these check, and knows how a CommonJS module's default import works.
      "import-x/default": "off",
      "import-x/named": "off",
      "import-x/namespace": "off",
      "import-x/no-named-as-default-member": "off",
      // As tsc's noUnused*: a "_" or a rest sibling leaves a member out on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
      "no-restricted-imports": ["error", { patterns: [upwardImport] }],
    },
  },
  {
    // A promise nobody awaits or catches loses its rejection; the one rule here that needs types.
    files: ["**/*.{ts,tsx}"],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: { "@typescript-eslint/no-floating-promises": "error" },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: testFiles,
    rules: {
      "import-x/no-restricted-paths": ["error", { zones }],
    },
  },
  {
    // The shell's page API and its plugins are called from page-api alone.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/page-api/**", ...testFiles],
    rules: {
      "no-restricted-syntax": [
        "error",
        { selector: "Literal[value=/^plugin:/]", message: "plugin commands are wrapped in page-api/plugins.ts." },
        { selector: "TemplateElement[value.raw=/^plugin:/]", message: "plugin commands are wrapped in page-api/plugins.ts." },
        { selector: "MemberExpression[property.name='__VK_SHELL__']", message: "the shell's page API is reached through page-api/shell.ts." },
      ],
      "no-restricted-imports": [
        "error",
        {
          patterns: [upwardImport],
          paths: [
            {
              name: "@/page-api/shell",
              importNames: ["invoke", "listen", "pluginCommand"],
              message: "call commands through page-api/commands.ts and plugins through page-api/plugins.ts.",
            },
          ],
        },
      ],
    },
  },
  {
    // File names must not hold control characters, so this pattern names them.
    files: ["src/features/devices/device-template.ts"],
    rules: { "no-control-regex": "off" },
  },
  {
    files: ["tools/**/*.mjs", "eslint.config.js"],
    languageOptions: { globals: { Buffer: "readonly", console: "readonly", process: "readonly" } },
  },
);
