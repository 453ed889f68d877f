'use strict';
// The wire format shared with the executable's page-host engine: one message per line, fields
// separated by tabs; inside a field a backslash, tab, line feed and carriage return are written
// \\, \t, \n and \r.

function escapeField(field) {
  return String(field).replace(/[\\\t\n\r]/g, (c) => ({ '\\': '\\\\', '\t': '\\t', '\n': '\\n', '\r': '\\r' })[c]);
}

function encodeLine(fields) {
  return fields.map(escapeField).join('\t') + '\n';
}

function decodeLine(line) {
  const fields = [''];
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === '\t') {
      fields.push('');
    } else if (c === '\\' && i + 1 < line.length) {
      const next = line[++i];
      fields[fields.length - 1] += ({ t: '\t', n: '\n', r: '\r' })[next] || next;
    } else {
      fields[fields.length - 1] += c;
    }
  }
  return fields;
}

module.exports = { encodeLine, decodeLine };
