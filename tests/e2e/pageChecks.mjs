// The page checkers a reader's tools use: axe-core inside the browser (the
// WCAG 2.0 and 2.1 rules of levels A and AA) and html-validate over the HTML
// as the service sent it. Both come from the lockfile; axe is evaluated as a
// script text, so it asks the network for nothing.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { HtmlValidate } from 'html-validate';
import htmlValidateConfig from './htmlvalidate.config.mjs';

const require = createRequire(import.meta.url);
// Evaluated through the browser's developer protocol, which the pages'
// Content-Security-Policy (scripts from the service only) does not govern;
// a script tag added to the page would be refused by it, as it should be.
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
export const axeVersion = require('axe-core/package.json').version;
export const htmlValidateVersion = require('html-validate/package.json').version;
export const wcagTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// Runs axe on the loaded page: { violations: [{ id, impact, nodes }], passes,
// incomplete } (passes: how many rules passed; incomplete: ids of the rules
// that need a person to look, which axe does not count as violations).
export async function axeCheck(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.evaluate(axeSource);
  }
  return page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return {
      violations: result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.map((n) => n.target.join(' ')),
      })),
      passes: result.passes.length,
      incomplete: result.incomplete.map((i) => i.id),
    };
  }, wcagTags);
}

const validator = new HtmlValidate(htmlValidateConfig);

// Validates a page's HTML: { errors, warnings, messages: ["rule line:col text"] }.
export async function validateHtml(html, name) {
  const report = await validator.validateString(html, name);
  const messages = report.results.flatMap((r) =>
    r.messages.map((m) => `${m.ruleId} ${m.line}:${m.column} ${m.message}`));
  return { errors: report.errorCount, warnings: report.warningCount, messages };
}
