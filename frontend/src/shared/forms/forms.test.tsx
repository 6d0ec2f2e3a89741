import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useRef, type ReactNode } from "react";
import { SWRConfig } from "swr";
import { fakeNativeSide } from "@/test/fake-shell";
import { AttributesEditor } from "./AttributesEditor";
import { MiddlewareSelect } from "./MiddlewareSelect";
import { attributeMap, middlewareList } from "./form-values";
import { isValidPassword } from "./is-valid-password";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));

describe("isValidPassword", () => {
  it.each([
    ["abcdefg1", true],
    ["1234567a", true],
    ["pass word 1 ☂", true],
    ["abcdefgh", false],
    ["12345678", false],
    ["abcde12", false],
    ["ÄÖÜßéèàç1", false],
    ["", false],
  ])("%j is %s", (text, valid) => {
    expect(isValidPassword(text)).toBe(valid);
  });
});

function formData(pairs: [string, string][]): FormData {
  const data = new FormData();
  for (const [name, value] of pairs) data.append(name, value);
  return data;
}

describe("attribute map", () => {
  it.each([
    [
      "a repeated key keeps its last value; a row without a key is dropped",
      [["a", "1"], ["", "2"], ["a", "3"]],
      { a: "3" },
    ],
    ["a key with an empty value stays", [["colour", ""]], { colour: "" }],
    ["only rows without keys give nothing", [["", "x"], ["", ""]], {}],
    ["no rows give nothing", [], {}],
  ] as const)("%s", (_, rows, expected) => {
    const data = formData(rows.flatMap(([attr, value]) => [["attributes", attr], ["attribute_value", value]] as [string, string][]));
    expect(attributeMap(data)).toEqual(expected);
  });

  it("keeps a key that names an object member as a plain member", () => {
    const map = attributeMap(formData([["attributes", "__proto__"], ["attribute_value", "p"]]));
    expect(Object.getOwnPropertyDescriptor(map, "__proto__")?.value).toBe("p");
    expect(Object.getPrototypeOf(map)).toBe(Object.prototype);
  });
});

function EditorForm({ defaultValue, extra }: { defaultValue?: Record<string, string | null>; extra?: ReactNode }) {
  const ref = useRef<HTMLFormElement>(null);
  return (
    <form ref={ref} aria-label="record" onSubmit={(event) => event.preventDefault()}>
      <AttributesEditor defaultValue={defaultValue} formRef={ref} />
      {extra}
    </form>
  );
}

const form = () => screen.getByRole("form", { name: "record" }) as HTMLFormElement;
const keyInputs = () => screen.getAllByPlaceholderText("Attribute") as HTMLInputElement[];
const valueInputs = () => screen.getAllByPlaceholderText("Attribute Value") as HTMLInputElement[];

describe("attributes editor", () => {
  it("starts with one empty row, which saves as no attributes", () => {
    render(<EditorForm />);
    expect(keyInputs()).toHaveLength(1);
    expect(attributeMap(new FormData(form()))).toEqual({});
  });

  it("shows a given map as rows in its order, and ignores an empty one", () => {
    const { rerender } = render(<EditorForm defaultValue={{ speed: "80", colour: "red" }} />);
    expect(keyInputs().map((input) => input.value)).toEqual(["speed", "colour"]);
    expect(valueInputs().map((input) => input.value)).toEqual(["80", "red"]);
    rerender(<EditorForm defaultValue={{}} />);
    expect(keyInputs()).toHaveLength(2);
  });

  it("keeps what was typed in the other rows when a row is deleted", () => {
    render(<EditorForm defaultValue={{ a: "1", b: "2", c: "3" }} />);
    fireEvent.change(keyInputs()[0]!, { target: { value: "first" } });
    fireEvent.change(valueInputs()[2]!, { target: { value: "typed" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[1]!);
    expect(keyInputs().map((input) => input.value)).toEqual(["first", "c"]);
    expect(valueInputs().map((input) => input.value)).toEqual(["1", "typed"]);
  });

  it("shows a value that came as null empty, and saves it as null until something is typed", () => {
    render(<EditorForm defaultValue={{ colour: null, owner: null, speed: "80" }} />);
    expect(valueInputs().map((input) => input.value)).toEqual(["", "", "80"]);
    expect(attributeMap(new FormData(form()))).toEqual({ colour: null, owner: null, speed: "80" });

    fireEvent.change(valueInputs()[1]!, { target: { value: "fleet" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Attribute" })); // rows read back keep the null
    expect(attributeMap(new FormData(form()))).toEqual({ colour: null, owner: "fleet", speed: "80" });
  });

  it("adds a row, and brings one back after the last was deleted, without submitting", () => {
    const submitted = vi.fn((event: Event) => event.preventDefault());
    render(<EditorForm />);
    form().addEventListener("submit", submitted);
    fireEvent.change(keyInputs()[0]!, { target: { value: "kept" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Attribute" }));
    expect(keyInputs().map((input) => input.value)).toEqual(["kept", ""]);
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[0]!);
    fireEvent.click(screen.getAllByRole("button", { name: "Delete" })[0]!);
    expect(screen.queryAllByPlaceholderText("Attribute")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Add Attribute" }));
    expect(keyInputs()).toHaveLength(1);
    expect(submitted).not.toHaveBeenCalled();
  });
});

function withFreshCache(children: ReactNode) {
  return <SWRConfig value={{ provider: () => new Map() }}>{children}</SWRConfig>;
}

describe("middleware select", () => {
  it("gives one empty entry when nothing is chosen", async () => {
    const native = fakeNativeSide({ get_list_middleware: () => ({ middlewares: ["alpha", "beta"] }) });
    render(withFreshCache(<form aria-label="record"><MiddlewareSelect /></form>));
    await waitFor(() => expect(native.callsOf("get_list_middleware")).toHaveLength(1));
    expect(middlewareList(new FormData(form()))).toEqual([""]);
  });

  it("gives one entry per chosen middleware, in the order shown", () => {
    fakeNativeSide({ get_list_middleware: () => ({ middlewares: ["alpha"] }) });
    render(withFreshCache(<form aria-label="record"><MiddlewareSelect defaultValue={["beta", "alpha"]} /></form>));
    expect(middlewareList(new FormData(form()))).toEqual(["beta", "alpha"]);
    expect(screen.getByText("beta")).toBeInTheDocument(); // a choice need not be an option
  });

  it("offers the middlewares of the reply", async () => {
    fakeNativeSide({ get_list_middleware: () => ({ middlewares: ["alpha", "beta"] }) });
    render(withFreshCache(<form aria-label="record"><MiddlewareSelect /></form>));
    const input = screen.getByLabelText("Middlewares");
    await act(async () => {});
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(await screen.findByText("alpha")).toBeInTheDocument();
    fireEvent.click(screen.getByText("beta"));
    expect(middlewareList(new FormData(form()))).toEqual(["beta"]);
  });
});
