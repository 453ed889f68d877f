'use strict';
// The page host's local files: C: addresses inside the prefix's drive_c answer its files; everything
// else is refused.
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const { FILE_ORIGIN, driveFile } = require('./files');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'pagehost-files-'));
const driveC = path.join(scratch, 'drive_c');
const temp = path.join(driveC, 'users', 'me', 'Temp');
fs.mkdirSync(temp, { recursive: true });
fs.writeFileSync(path.join(temp, 'QuillMarquee.png'), 'inside');
fs.writeFileSync(path.join(temp, 'with blank.png'), 'blank');
fs.writeFileSync(path.join(scratch, 'secret.txt'), 'outside');
// The prefix links folders of the user's profile into the home folder; such a link leaves the drive.
fs.symlinkSync(scratch, path.join(driveC, 'users', 'me', 'Desktop'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

const real = (file) => fs.realpathSync(file);

test('addresses inside the drive answer its files', () => {
  const cases = [
    ['C:/users/me/Temp/QuillMarquee.png', path.join(temp, 'QuillMarquee.png')],
    ['c:/users/me/Temp/QuillMarquee.png', path.join(temp, 'QuillMarquee.png')],
    ['C:/users/me/Temp/with%20blank.png', path.join(temp, 'with blank.png')],
    ['C:/users/me/Temp/QuillMarquee.png?x=1#top', path.join(temp, 'QuillMarquee.png')],
    ['C:/users/me/Temp/../Temp/QuillMarquee.png', path.join(temp, 'QuillMarquee.png')],
  ];
  for (const [address, file] of cases) {
    assert.equal(driveFile(driveC, FILE_ORIGIN + address), real(file), address);
  }
});

test('everything outside the drive, and what is no file, is refused', () => {
  const refused = [
    'C:/../secret.txt',
    'C:/users/me/Temp/../../../../secret.txt',
    'C:%2F..%2Fsecret.txt',
    'C:/users/me/Desktop/secret.txt',
    'Z:' + path.join(scratch, 'secret.txt'),
    'D:/users/me/Temp/QuillMarquee.png',
    'C:/users/me/Temp/missing.png',
    'C:/users/me/Temp',
    'C:/',
    'C:/users/me/Temp/QuillMarquee.png%00.txt',
    'C:/users/me/Temp/%E0%A4%A.png',
    'users/me/Temp/QuillMarquee.png',
    '',
  ];
  for (const address of refused) assert.equal(driveFile(driveC, FILE_ORIGIN + address), null, address);
  assert.equal(driveFile(driveC, 'http://res.invalid/C:/users/me/Temp/QuillMarquee.png'), null);
  assert.equal(driveFile('', FILE_ORIGIN + 'C:/users/me/Temp/QuillMarquee.png'), null);
});
