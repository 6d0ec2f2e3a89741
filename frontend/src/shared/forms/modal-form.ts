// A form that holds a modal's body and footer stands between them and the modal's box, a
// column no higher than the window allows. The form has to be that column itself, and one
// that may shrink, or the body cannot scroll and the form runs out of the box, footer and all.
export const modalFormClassName = "flex min-h-0 flex-1 flex-col";
