// The still a card shows (its source's address, and its pixels decoded by
// the browser: R, G, B a pixel, base64).
export const decoded_still = (name) => `(async () => {
  const img = document.querySelector('.card[data-program="${name}"] img');
  img.scrollIntoView();
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
  return {src: img.currentSrc, rgb: btoa(s)};
})()`;
