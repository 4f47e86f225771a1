const fs = require('node:fs');
const velk = require('velkdecompose');

async function main() {
  const reader = new velk.CardReader(1001); // opens the port
  try {
    if (!(await reader.waitForCard(10000))) throw new Error('no card on the reader');
    const card = reader.read();
    console.log(`${card.kindName}: ${card.name}`);
    console.log('born', card.dates.birth_date, 'valid until', card.dates.valid_until ?? 'long-term');
    fs.writeFileSync(process.argv[2] ?? 'photo.bmp', card.photo);
  } finally {
    reader.close();
  }
}
main().catch((error) => { console.error(error.message); process.exitCode = 1; });
