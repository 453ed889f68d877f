'use strict';
// Local files the pages show (the progress page's downloaded banner is a file:/// address on C:).
// The page sees them under FILE_ORIGIN; the host answers them from the prefix's drive_c folder and
// from nowhere else: another drive, a path that leaves the folder (by ".." or by a symbolic link, as
// the prefix's links into the home folder do) or no folder given at all is refused.

const fs = require('fs');
const path = require('path');

const FILE_ORIGIN = 'http://file.invalid/';

// The Linux file behind a page's FILE_ORIGIN address, or null when it is refused or missing.
function driveFile(driveC, pageAddress) {
  if (!driveC || !pageAddress.startsWith(FILE_ORIGIN)) return null;
  let rest;
  try {
    rest = decodeURIComponent(pageAddress.slice(FILE_ORIGIN.length).split(/[?#]/)[0]);
  } catch (e) {
    return null;
  }
  const match = /^([A-Za-z]):[/\\](.*)$/.exec(rest);
  if (!match || match[1].toUpperCase() !== 'C' || rest.includes('\0')) return null;
  try {
    const root = fs.realpathSync(driveC);
    const file = fs.realpathSync(path.resolve(root, match[2].replace(/\\/g, '/')));
    if (!file.startsWith(root + path.sep) || !fs.statSync(file).isFile()) return null;
    return file;
  } catch (e) {
    return null;
  }
}

module.exports = { FILE_ORIGIN, driveFile };
