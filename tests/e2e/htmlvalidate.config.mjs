// html-validate's configuration for the catalogue pages: every rule of its
// recommended set (document structure, parse errors, content models,
// accessibility), except the style rules below. Each of them objects to a
// form of the pages' fixed markup that HTML allows; none of them is a parse
// error, an element left open or misnested, or an accessibility fault, and
// every such rule stays on.
export const rulesOff = {
  'doctype-style': 'the skeleton writes "<!doctype html>" in lower case; HTML ignores its case',
  'no-conditional-comment':
    'the skeleton\'s old Internet Explorer class switches are plain comments to every browser since IE 10',
  'no-inline-style': 'the layout tables carry their column widths in style attributes',
  'prefer-tbody': 'the layout tables put their rows straight into <table>; the parser adds the <tbody>',
  'prefer-native-element':
    'the main region is <div role="main">, by which the style sheets (also staff\'s own) select it',
  'attr-quotes': '"selected=selected" and "border=1" are unquoted, which HTML allows for such values',
  'attribute-boolean-style': '"selected=selected" repeats the boolean attribute\'s name as its value, which HTML allows',
  'void-style': 'the form\'s inputs and the series row\'s line break are written "<x/>", which HTML allows',
  'prefer-button': 'the search button is <input type="submit" value="Search">, which has its accessible name',
};

export default {
  root: true,
  extends: ['html-validate:recommended'],
  rules: Object.fromEntries(Object.keys(rulesOff).map((rule) => [rule, 'off'])),
};
